// The pieces' names in the options form: more than 999 pieces, a prefix, the width of the
// number. The names must sort in piece order as `ls` and a shell's glob sort them, in the C
// locale and in a UTF-8 one, and the pieces must come back whole from `cat PREFIX.*` and from
// --join.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

namespace fs = std::filesystem;

// A shell command line in the directory, its standard error with its output.
Outcome sh(const TempDir& dir, const std::string& command, const std::vector<std::string>& env = {}) {
  return run_program("/bin/sh", {"-c", command + " 2>&1"}, dir.path(), {}, env);
}

// The program with these arguments (its standard error apart from its output).
Outcome hewcut(const TempDir& dir, const std::vector<std::string>& args) {
  return run_program(program_path(), args, dir.path());
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    words.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return words;
}

// The locales whose collation `ls` and the glob are checked under: C, and the UTF-8 ones of
// the system's (en_US.UTF-8, C.UTF-8) that it has.
std::vector<std::string> collations(const TempDir& dir) {
  std::vector<std::string> found = {"C"};
  const Outcome installed = sh(dir, "locale -a");
  for (const std::string& name : words_of(installed.output)) {
    for (const char* wanted : {"en_US.utf8", "en_US.UTF-8", "C.utf8", "C.UTF-8"}) {
      if (name == wanted) found.push_back(name);
    }
  }
  return found;
}

// `ls` of the pieces PREFIX.* and the shell's glob in each collation: the same `count` names,
// and the pieces read in that order are the input, as `cat PREFIX.*` gives it. The pieces'
// bytes differ from each other, so that another order gives other bytes.
void expect_piece_order(const TempDir& dir, const std::string& prefix, const std::string& input, size_t count) {
  for (const std::string& locale : collations(dir)) {
    SCOPED_TRACE("LC_ALL=" + locale);
    const std::vector<std::string> env = {"LC_ALL=" + locale};
    const Outcome listed = sh(dir, "ls -1d " + prefix + ".*", env);
    ASSERT_EQ(listed.exit_status, 0) << listed.output.substr(0, 1000);
    const Outcome globbed = sh(dir, "for f in " + prefix + ".*; do echo \"$f\"; done", env);
    EXPECT_TRUE(globbed.output == listed.output) << "the glob sorts otherwise than ls";
    std::vector<std::string> names = words_of(listed.output);
    if (!names.empty() && names.back().empty()) names.pop_back();
    EXPECT_EQ(names.size(), count);
    std::string joined;
    for (const std::string& name : names) joined += dir.read(name);
    EXPECT_TRUE(joined == input) << "the pieces in the order of ls are not the input";
    const Outcome cat = sh(dir, "cat " + prefix + ".* | cmp - INPUT", env);
    EXPECT_EQ(cat.exit_status, 0) << cat.output;
  }
}

// Numbers of 1 to 7 digits, a line each: 2,789,230 lines, 1000 lines to a piece, make 2,790
// pieces. Past 899 their names widen (log.90000 is piece 900), and they still sort in piece
// order; the join finds them all.
TEST(ManyPieces, LinesPastNineHundredNinetyNine) {
  TempDir dir;
  std::string input;
  input.reserve(20000000);
  for (int i = 1; i <= 2789230; ++i) input += std::to_string(i * 7 % 10000000) + "\n";
  dir.write("INPUT", input);
  fs::create_directory(dir.file("out"));

  const Outcome split = hewcut(dir, {"-l", "1000", "--prefix=out/log", "INPUT"});
  ASSERT_EQ(split.exit_status, 0) << split.output.substr(0, 2000);
  for (const char* name : {"out/log.001", "out/log.899", "out/log.90000", "out/log.91890"}) {
    EXPECT_TRUE(dir.exists(name)) << name;
  }
  EXPECT_FALSE(dir.exists("out/log.900"));
  EXPECT_FALSE(dir.exists("out/log.91891"));
  EXPECT_EQ(dir.read("out/log.90000"), [&] {
    std::string piece;
    for (int i = 899001; i <= 900000; ++i) piece += std::to_string(i * 7 % 10000000) + "\n";
    return piece;
  }());
  expect_piece_order(dir, "out/log", input, 2790);

  const Outcome join = hewcut(dir, {"--join", "-v", "out/log.001", "WHOLE"});
  EXPECT_EQ(join.exit_status, 0) << join.errors;
  EXPECT_NE(join.output.find("Joined 2790 pieces into WHOLE"), std::string::npos) << join.output;
  EXPECT_TRUE(dir.read("WHOLE") == input);
}

// The width of the number: where the count of pieces is known before the first byte is written
// (-b, -n, -r with --every) as many digits as the count needs, at least 3, unless --digits says
// otherwise; where it is not (a break string, lines), widening names, or the width --digits
// gives. The first and the last name, and every piece in the order of ls.
TEST(ManyPieces, TheWidthFollowsTheCountOrDigits) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string input;
    size_t count;
    std::string first;
    std::string last;
  };
  std::string records;  // 100,000 records of 10 digits, each its own
  for (int i = 0; i < 100000; ++i) records += std::to_string(1000000000 + i);
  std::string commas;
  for (int i = 0; i < 1000; ++i) commas += std::to_string(i) + ",";
  const Case cases[] = {
      {"-n 1000: 1000 pieces, four digits", {"-n", "1000"}, pattern_bytes(1000000, 3), 1000, "R.0001", "R.1000"},
      {"-b: 999 pieces keep three digits", {"-b", "1000"}, pattern_bytes(999000, 4), 999, "R.001", "R.999"},
      {"-b: one byte more makes piece 1000, four digits", {"-b", "1000"}, pattern_bytes(999001, 5), 1000, "R.0001",
       "R.1000"},
      {"records: 100 to a piece of 1000 bytes, 1000 pieces", {"-r", "10", "--every=100"}, records,
       1000, "R.0001", "R.1000"},
      {"--digits wider than the count needs", {"-b", "100000", "--digits=5"}, pattern_bytes(300000, 6), 3, "R.00001",
       "R.00003"},
      {"--digits=1: nine pieces", {"-b", "10", "--digits=1"}, pattern_bytes(90, 7), 9, "R.1", "R.9"},
      {"a break string: the count is not known, widening names", {"--at=,"}, commas, 1000, "R.001", "R.90099"},
      {"-b with a break string: widening names", {"-b", "1", "--at=,"}, commas, 1000, "R.001", "R.90099"},
      {"--digits with a break string: the width asked for", {"--at=,", "--digits=4"}, commas, 1000, "R.0001",
       "R.1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    dir.write("INPUT", c.input);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--prefix=R", "INPUT"});
    const Outcome split = hewcut(dir, args);
    ASSERT_EQ(split.exit_status, 0) << split.output.substr(0, 2000);
    EXPECT_TRUE(dir.exists(c.first)) << c.first;
    EXPECT_TRUE(dir.exists(c.last)) << c.last;
    expect_piece_order(dir, "R", c.input, c.count);
  }
}

// A list of more than 999 pieces: the join checks each against it.
TEST(ManyPieces, AJoinChecksThousandPiecesAgainstTheirList) {
  TempDir dir;
  const std::string input = pattern_bytes(500000, 8);
  dir.write("INPUT", input);
  ASSERT_EQ(hewcut(dir, {"-n", "1000", "--sums", "INPUT"}).exit_status, 0);
  ASSERT_TRUE(dir.exists("INPUT.1000"));
  EXPECT_EQ(dir.list().size(), 1002u) << "the input, 1000 pieces and their list";
  dir.write("INPUT", "replaced");
  const Outcome join = hewcut(dir, {"--join", "INPUT.0001", "--force", "--verbose"});
  EXPECT_EQ(join.exit_status, 0) << join.errors;
  EXPECT_NE(join.output.find("Joined 1000 pieces into INPUT: every piece and the whole match INPUT.SHA256"),
            std::string::npos)
      << join.output;
  EXPECT_TRUE(dir.read("INPUT") == input);
}

// Where the count is known and needs more digits than --digits gives, nothing is written: no
// piece, no list. Where it is not known, the run ends at the first number the width cannot
// hold, with the pieces before it whole.
TEST(ManyPieces, ACountThatDoesNotFitTheWidth) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    size_t input_size;
    std::string said;
  };
  const Case refused[] = {
      {"-b: 100 pieces, two digits", {"-b", "1", "--digits=2", "--sums"}, 100,
       "hewcut: INPUT: its 100 pieces need 3 digits in their numbers, and --digits=2 gives 2"},
      {"-n 1000, three digits", {"-n", "1000", "--digits=3"}, 5000,
       "hewcut: INPUT: its 1000 pieces need 4 digits in their numbers, and --digits=3 gives 3"},
      {"records: 10 pieces, one digit", {"-r", "1", "--every=1", "--digits=1", "--sums"}, 10,
       "hewcut: INPUT: its 10 pieces need 2 digits in their numbers, and --digits=1 gives 1"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    dir.write("INPUT", std::string(c.input_size, 'x'));
    std::vector<std::string> args = c.args;
    args.push_back("INPUT");
    const Outcome run = hewcut(dir, args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    EXPECT_EQ(dir.list(), std::vector<std::string>{"INPUT"}) << "a file was made";
  }

  TempDir dir;
  std::string lines;
  for (int i = 1; i <= 150; ++i) lines += "line " + std::to_string(i) + "\n";
  dir.write("INPUT", lines);
  const Outcome run = hewcut(dir, {"-l", "1", "--digits=2", "INPUT"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, "hewcut: INPUT: No more than 99 pieces can be made: their numbers have 2 digits\n");
  EXPECT_EQ(dir.read("INPUT.99"), "line 99\n");
  EXPECT_EQ(dir.read("INPUT.01"), "line 1\n");
  EXPECT_EQ(dir.list().size(), 100u) << "the input and pieces 01 to 99";
}

// A split that numbers otherwise than the one before it (three digits, then widening names)
// removes the earlier pieces that a glob or a join would take for its own: 900 to 950 spelled
// with three digits beside 90000 and on. A name of another width, or with more after the
// digits, is no piece of this split and stays.
TEST(ManyPieces, AnEarlierSplitsOtherSpellingsGo) {
  TempDir dir;
  auto lines = [](int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += std::to_string(i) + "\n";
    return text;
  };
  dir.write("INPUT", lines(950));
  ASSERT_EQ(hewcut(dir, {"-l", "1", "--digits=3", "--prefix=X", "INPUT"}).exit_status, 0);
  ASSERT_TRUE(dir.exists("X.950"));
  dir.write("X.0950", "another width");
  dir.write("X.950.bak", "a copy");
  const std::string second = lines(960);
  dir.write("INPUT", second);
  const Outcome run = hewcut(dir, {"-l", "1", "--prefix=X", "INPUT"});
  EXPECT_EQ(run.exit_status, 0) << run.output.substr(0, 2000);
  EXPECT_NE(run.errors.find("hewcut: X.900: removed, left by an earlier split\n"), std::string::npos)
      << run.errors.substr(0, 2000);
  EXPECT_FALSE(dir.exists("X.950"));
  EXPECT_EQ(dir.read("X.90060"), "960\n");
  EXPECT_EQ(dir.read("X.0950"), "another width");
  EXPECT_EQ(dir.read("X.950.bak"), "a copy");
  const Outcome cat = sh(dir, "cat X.[0-9] X.[0-9][0-9][0-9] X.[0-9][0-9][0-9][0-9][0-9] | cmp - INPUT");
  EXPECT_EQ(cat.exit_status, 0) << cat.output;
  const Outcome join = hewcut(dir, {"--join", "X.001", "WHOLE"});
  EXPECT_EQ(join.exit_status, 0) << join.output;
  EXPECT_TRUE(dir.read("WHOLE") == second);
}

// The join of pieces where one number has both spellings (X.900 beside X.90000) refuses: either
// could be the piece. A missing piece past 899 is named as its pieces spell it.
TEST(ManyPieces, AJoinRefusesTwoSpellingsOfOnePiece) {
  TempDir dir;
  std::string input;
  for (int i = 1; i <= 901; ++i) input += std::to_string(i) + "\n";
  dir.write("INPUT", input);
  ASSERT_EQ(hewcut(dir, {"-l", "1", "--prefix=X", "INPUT"}).exit_status, 0);
  dir.write("X.900", "stray");
  const Outcome join = hewcut(dir, {"--join", "X.001", "WHOLE"});
  EXPECT_EQ(join.exit_status, 1);
  EXPECT_NE(join.errors.find("hewcut: X.90000: piece 900 as X.900 is too"), std::string::npos) << join.errors;
  EXPECT_FALSE(dir.exists("WHOLE"));

  fs::remove(dir.file("X.900"));
  fs::remove(dir.file("X.90000"));
  const Outcome gap = hewcut(dir, {"--join", "X.001", "WHOLE"});
  EXPECT_EQ(gap.exit_status, 1);
  EXPECT_NE(gap.errors.find("hewcut: X.90000: missing, and X.90001 comes after it"), std::string::npos) << gap.errors;
  EXPECT_FALSE(dir.exists("WHOLE"));
}

}  // namespace
}  // namespace hewcut
