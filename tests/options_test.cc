// The options end to end: the built program run in a temporary directory with options instead
// of /ans=. A run with options must leave the pieces of the same answers given in /ans= (or
// typed, where /ans= cannot carry them) and print nothing, and a command line the options
// refuse must print its one line on standard error and end with status 1 before any run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace hewcut {
namespace {

using testing::crlf_lines;
using testing::file_bytes;
using testing::Outcome;
using testing::pattern_bytes;
using testing::piece_name;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // path below the directory -> bytes
using Args = std::vector<std::string>;
using namespace std::string_literals;

// Every regular file below a directory, by its path from there.
Files files_below(const std::string& directory) {
  Files files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(directory)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), directory).string()] = file_bytes(e.path().string());
  }
  return files;
}

// Names the parts BIG.001, BIG.002, ... (with `base` put before the names).
Files numbered(const std::vector<std::string>& parts, const std::string& base = "BIG.") {
  Files pieces;
  for (size_t i = 0; i < parts.size(); ++i) pieces[piece_name(base, static_cast<int>(i + 1))] = parts[i];
  return pieces;
}

struct SplitRun {
  Outcome outcome;
  Files pieces;  // every file the run left but the input
};

// The program run in a fresh directory holding BIG.TXT, with the whole command line as given
// (BIG.TXT wherever `args` puts it) and `keys` on standard input. The input must stay as it was.
SplitRun run_on(const std::string& input, const Args& args, std::string_view keys = {}) {
  TempDir dir;
  dir.write("BIG.TXT", input);
  SplitRun run;
  run.outcome = run_program(program_path(), args, dir.path(), keys);
  run.pieces = files_below(dir.path());
  EXPECT_EQ(run.pieces["BIG.TXT"], input) << "the input file changed";
  run.pieces.erase("BIG.TXT");
  return run;
}

// Text lines with bytes above 127 in them (every third letter has its high bit set), none of
// them a line end or Ctrl-Z at level 7.
std::string high_text(size_t lines) {
  std::string text = crlf_lines(lines, 5);
  for (size_t i = 0; i < text.size(); i += 3) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] | 0x80);
  }
  return text;
}

// Each way of splitting through its options, and the same answers in /ans=: the same pieces,
// so the options gave the same answers in the same order; the options form says nothing. The
// texts hold no Ctrl-Z and no lone CR, which the options read as data on this host, where the
// dialog's DOS text ends at the one and ends a line at the other (split_test.cc shows both).
TEST(Options, GiveTheRunOfTheSameAnswers) {
  const std::string data = pattern_bytes(25000);
  const std::string text = crlf_lines(3000);
  const std::string records = crlf_lines(300, 7, 0, "#");
  const std::string high = high_text(400);
  // 80 characters as written, the most the break string's field holds: "ab" and 26 LFs.
  std::string long_at = "ab";
  for (int i = 0; i < 26; ++i) long_at += "\\0a";
  const std::string long_break = "ab" + std::string(26, '\n');
  const std::string long_input = "one" + long_break + "two" + long_break + "three";
  const std::string quarter_of_text = std::to_string((text.size() + 3) / 4);

  struct Case {
    const char* what;
    std::string input;
    Args args;
    std::string answers;
    std::string keys;  // standard input of both runs
  };
  const Case cases[] = {
      {"-b SIZE after the name", data, {"BIG.TXT", "-b", "10000"}, "/ans=s,10000,n,,n", ""},
      {"--bytes=SIZE before the name", data, {"--bytes=10000", "BIG.TXT"}, "/ans=s,10000,n,,n", ""},
      {"-b with its size attached", data, {"-b10000", "BIG.TXT"}, "/ans=s,10000,n,,n", ""},
      {"a size with a unit is shown as written", data, {"BIG.TXT", "-b", "8K"}, "/ans=s,8K,n,,n", ""},
      {"-- ends the options before the name", data, {"-b", "10000", "--", "BIG.TXT"}, "/ans=s,10000,n,,n", ""},
      {"-b with --at: each piece carried on to the string, which ends it", text,
       {"BIG.TXT", "-b", "30000", "--at=\\0d\\0a"}, "/ans=s,30000,y,\\0d\\0a,2,,n", ""},
      {"-b with --at and --kind=start", text, {"--kind=start", "BIG.TXT", "--at=\\0d\\0a", "-b", "30000"},
       "/ans=s,30000,y,\\0d\\0a,1,,n", ""},
      {"-b with --at and --kind=drop", text, {"BIG.TXT", "-b", "30000", "--at=\\0D\\0A", "--kind=drop"},
       "/ans=s,30000,y,\\0D\\0A,3,,n", ""},
      {"--at alone: every occurrence, the count left to the dialog's default", records, {"BIG.TXT", "--at=#"},
       "/ans=m,#,2,,,n", ""},
      {"--at with --every and --kind=end", records, {"--at=#", "--every=3", "--kind=end", "BIG.TXT"},
       "/ans=m,#,2,3,,n", ""},
      {"--at with --every and --kind=start", records, {"BIG.TXT", "--every=3", "--at=#", "--kind=start"},
       "/ans=m,#,1,3,,n", ""},
      {"--at as a hex code, dropped", records, {"BIG.TXT", "--at=\\23", "--kind=drop", "--every=3"},
       "/ans=m,\\23,3,3,,n", ""},
      {"--at as long as its field holds", long_input, {"BIG.TXT", "--at=" + long_at}, "/ans=m," + long_at + ",2,,,n",
       ""},
      {"-l N", text, {"BIG.TXT", "-l", "500"}, "/ans=l,v,500,n,,n", ""},
      {"--lines=N with --7bit", high, {"--7bit", "--lines=100", "BIG.TXT"}, "/ans=l,v,100,y,,n", ""},
      {"-r LEN --every=N", text, {"BIG.TXT", "-r", "300", "--every=7"}, "/ans=l,f,300,n,7,n,y,,n", ""},
      {"--records=LEN with --crlf", text, {"--records=300", "--every=7", "--crlf", "BIG.TXT"},
       "/ans=l,f,300,n,7,y,y,,n", ""},
      {"-r with --7bit", high, {"-r", "50", "--every=20", "--7bit", "BIG.TXT"}, "/ans=l,f,50,y,20,n,y,,n", ""},
      {"-r with --7bit and --crlf", high, {"-r50", "--crlf", "--7bit", "--every=20", "BIG.TXT"},
       "/ans=l,f,50,y,20,y,y,,n", ""},
      {"-n N: 25000 bytes in 3 are pieces of 8334", data, {"BIG.TXT", "-n", "3"}, "/ans=s,8334,n,,n", ""},
      {"--number=N: 9 bytes in 4 are pieces of 3", "123456789", {"--number=4", "BIG.TXT"}, "/ans=s,3,n,,n", ""},
      {"-n l/N: a quarter of the text, each piece carried on to the end of its line", text,
       {"BIG.TXT", "-n", "l/4"}, "/ans=s," + quarter_of_text + ",y,\\0a,2,,n", ""},
      {"--pause: a key before every piece, from standard input", data, {"BIG.TXT", "--pause", "-b", "10000"},
       "/ans=s,10000,n,,y", "\n\n\n"},
      {"--sync: each piece written out to the disk, the run the same", text, {"--sync", "BIG.TXT", "-l", "500"},
       "/ans=l,v,500,n,,n", ""},
      {"--progress where standard error is no terminal: the run the same", data,
       {"BIG.TXT", "--progress", "-b", "10000"}, "/ans=s,10000,n,,n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitRun answered = run_on(c.input, {"BIG.TXT", c.answers}, c.keys);
    ASSERT_EQ(answered.outcome.exit_status, 0) << answered.outcome.output;
    ASSERT_EQ(answered.outcome.output.find('\a'), std::string::npos) << "an answer was refused";
    // Every row's input makes several pieces, so that a run that stopped early shows.
    ASSERT_GE(answered.pieces.size(), 2u);

    // The options form is quiet: nothing on standard output, and on standard error only the
    // prompt of a pause, before each piece.
    const SplitRun with_options = run_on(c.input, c.args, c.keys);
    EXPECT_EQ(with_options.outcome.exit_status, 0);
    EXPECT_EQ(with_options.outcome.output, "");
    std::string prompts;
    if (!c.keys.empty()) {
      for (size_t i = 0; i < answered.pieces.size(); ++i) prompts += "Press any key to continue. \n";
    }
    EXPECT_EQ(with_options.outcome.errors, prompts);
    EXPECT_EQ(with_options.pieces, answered.pieces);
  }
}

// A break string with a comma (which /ans= takes as the end of an answer) or a blank: the
// pieces of the same answers typed one a line, and the pieces they must be.
TEST(Options, BreakStringsThatAnswersInAdvanceCannotHold) {
  struct Case {
    const char* what;
    std::string input;
    Args args;
    std::string typed;  // the same answers, one a line on standard input
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"a comma alone", "a,b,c", {"BIG.TXT", "--at=,"}, "m\n,\n2\n\n\nn\n", {"a,", "b,", "c"}},
      {"a comma inside the string, dropped", "px,yqx,yr", {"BIG.TXT", "--at=x,y", "--kind=drop"},
       "m\nx,y\n3\n\n\nn\n", {"p", "q", "r"}},
      {"a comma and a blank with -b", "ab, cd, ef, gh", {"BIG.TXT", "-b", "3", "--at=, "}, "s\n3\ny\n, \n2\n\nn\n",
       {"ab, ", "cd, ", "ef, ", "gh"}},
      {"NUL bytes in the string: the start of each gzip member starts a piece",
       "\x1f\x8b\x08\x00" "AAAA\x1f\x8b\x08\x00" "BB\0CC\x1f\x8b\x08"s, {"BIG.TXT", "--at=\\1f\\8b\\08\\00", "--kind=start"},
       "m\n\\1f\\8b\\08\\00\n1\n\n\nn\n",
       {"", "\x1f\x8b\x08\x00" "AAAA"s, "\x1f\x8b\x08\x00" "BB\0CC\x1f\x8b\x08"s}},
      {"a NUL byte alone as the string, with -b", "ab\0cd\0\0ef"s, {"BIG.TXT", "-b", "1", "--at=\\00"},
       "s\n1\ny\n\\00\n2\n\nn\n", {"ab\0"s, "cd\0"s, "\0"s, "ef"}},
      {"a comma every two occurrences, starting the piece", "1,2,3,4,5",
       {"--every=2", "--at=,", "--kind=start", "BIG.TXT"},
       "m\n,\n1\n2\n\nn\n", {"1,2,3", ",4,5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitRun with_options = run_on(c.input, c.args);
    EXPECT_EQ(with_options.outcome.exit_status, 0) << with_options.outcome.output;
    EXPECT_EQ(with_options.pieces, numbered(c.parts));
    const SplitRun typed = run_on(c.input, {"BIG.TXT"}, c.typed);
    EXPECT_EQ(typed.outcome.exit_status, 0) << typed.outcome.output;
    EXPECT_EQ(with_options.pieces, typed.pieces);
  }
}

// -n N: pieces of the input's size divided by N, rounded up (so there may be fewer than N), the
// last holding the rest; an empty input gets pieces of 1 byte, hence one empty piece. The
// pieces are those of the size so found given in /ans=.
TEST(Options, NumberOfPiecesSetsThePieceSize) {
  struct Case {
    const char* what;
    size_t size;
    std::string n;
    size_t piece;  // the size each piece must be given
    size_t count;
  };
  const Case cases[] = {
      {"9 bytes in 4: pieces of 3, so only 3 of them", 9, "4", 3, 3},
      {"10 bytes in 4: the last piece holds the rest", 10, "4", 3, 4},
      {"25000 bytes in 3", 25000, "3", 8334, 3},
      {"more pieces than bytes: pieces of 1 byte", 3, "10", 1, 3},
      {"one piece", 25000, "1", 25000, 1},
      {"an empty input: one empty piece", 0, "3", 1, 1},
      {"a count with a comma between thousands: 1500 bytes in 1,000 are 750 pieces of 2", 1500, "1,000", 2, 750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = pattern_bytes(c.size, static_cast<uint32_t>(c.size + 1));
    std::vector<std::string> parts;
    for (size_t i = 0; i < c.count; ++i) parts.push_back(input.substr(std::min(i * c.piece, input.size()), c.piece));
    const SplitRun with_options = run_on(input, {"BIG.TXT", "-n", c.n});
    const SplitRun answered = run_on(input, {"BIG.TXT", "/ans=s," + std::to_string(c.piece) + ",n,,n"});
    EXPECT_EQ(with_options.outcome.exit_status, 0) << with_options.outcome.output;
    EXPECT_EQ(with_options.pieces, numbered(parts));
    EXPECT_EQ(with_options.pieces, answered.pieces);
    EXPECT_EQ(with_options.outcome.output, "");
  }
}

// -n l/N: pieces of the size -n N gives, each carried on to the end of the line it stops in,
// the LF kept in it; a piece whose bytes end with an LF takes nothing more.
TEST(Options, NumberOfPiecesCarriedToTheLineEnd) {
  struct Case {
    const char* what;
    std::string input;
    std::string n;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"lines of several lengths: 17 bytes in pieces of 6 and to the next LF", "aaaa\nbb\ncccccc\nd\n", "l/3",
       {"aaaa\nbb\n", "cccccc\n", "d\n"}},
      {"a line longer than the piece takes the whole input, and no empty piece follows",
       "x\n" + std::string(20, 'y') + "\n", "l/4", {"x\n" + std::string(20, 'y') + "\n"}},
      {"a piece stopping on a line end takes nothing more", "abc\ndef\n", "l/2", {"abc\n", "def\n"}},
      {"a line end a byte before the cut does not end the piece", "abc\ndefgh\nij\n", "l/3",
       {"abc\ndefgh\n", "ij\n"}},
      {"ten lines of one length in ten pieces", "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\n", "l/10",
       {"l0\n", "l1\n", "l2\n", "l3\n", "l4\n", "l5\n", "l6\n", "l7\n", "l8\n", "l9\n"}},
      {"text without any LF is one piece", "abcdefgh", "L/2", {"abcdefgh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitRun run = run_on(c.input, {"-n", c.n, "BIG.TXT"});
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
    EXPECT_EQ(run.pieces, numbered(c.parts));
  }
}

// Sizes and counts past a counter's 32 bits, on small inputs: each takes the whole input in one
// piece, where the counters' arithmetic alone would cut it (a size or count taken modulo 2^32,
// a block count past 2^32 counted once round) or the dialog would refuse it.
TEST(Options, SizesAndCountsPastTheCounters) {
  struct Case {
    const char* what;
    std::string input;
    Args option;
  };
  const Case cases[] = {
      {"-b 2^32 + 10: not pieces of 10 bytes", pattern_bytes(100, 1), {"-b", "4294967306"}},
      {"-b of 2^32 + 1 blocks and 5 bytes: not a block and 5 bytes", pattern_bytes(72000, 2),
       {"-b", "103079215128005"}},
      {"... where the input ends in the block after the first", pattern_bytes(24100, 3), {"-b", "103079215128005"}},
      {"-b 2^63 - 1", pattern_bytes(50000, 4), {"-b", "9223372036854775807"}},
      {"-b 4G carried on to a break string", "ab;cd;", {"-b", "4G", "--at=;"}},
      {"-l 2^32 + 1: not pieces of one line", "a\nb\nc\n", {"-l", "4294967297"}},
      {"-l 3000000000, past 2^31", "a\nb\nc\n", {"-l", "3000000000"}},
      {"--every=2^32 + 1 occurrences", "a;b;c;", {"--at=;", "--every=4294967297"}},
      {"--every=3000000000 occurrences, each starting a piece", "a;b;c;", {"--at=;", "--every=3000000000", "--kind=start"}},
      {"-r --every=2^32 + 1 records", "abcdef", {"-r", "2", "--every=4294967297"}},
      // The sizes of these pieces past 2^31 show only in the large tests' records row; here a
      // size carried in 32 bits would refuse them or cut them at its remainder.
      {"records past 2^31 a piece", "abcdef", {"-r", "1", "--every=2147483648"}},
      {"pieces of records past 2^31 bytes", "abcdef", {"-r", "1000", "--every=3000000"}},
      {"... with CR LF after each record", "abcdef", {"-r", "3", "--every=3000000000", "--crlf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Args args = {"BIG.TXT"};
    args.insert(args.end(), c.option.begin(), c.option.end());
    const SplitRun run = run_on(c.input, args);
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
    std::string expected = c.input;
    if (args[1] == "-r" && args.back() == "--crlf") {
      expected.clear();
      for (size_t at = 0; at < c.input.size(); at += 3) expected += c.input.substr(at, 3) + "\r\n";
    }
    EXPECT_EQ(run.pieces, (Files{{"BIG.001", expected}})) << run.outcome.output;
  }
}

// -b, -n N and -n l/N cut as the system's split does with the same option, exact multiples of
// the block and of the piece size included: no empty piece after an input that ends where a
// piece ends. Only where the two rules agree: -n N gives pieces of the size divided by N
// rounded up (split's differ where N does not divide the size), and -n l/N carries each piece
// on from its own start (split cuts at fixed fractions of the input), which agree for lines of
// one length that N pieces share evenly.
TEST(Options, PiecesAreThoseOfSplit) {
  std::string split;
  for (const char* candidate : {"/usr/bin/split", "/bin/split"}) {
    if (::access(candidate, X_OK) == 0) {
      split = candidate;
      break;
    }
  }
  if (split.empty()) GTEST_SKIP() << "the system's split is not installed";
  std::string ten_lines;
  for (int i = 0; i < 10; ++i) ten_lines += "line" + std::to_string(i) + "\n";
  std::string thousand_lines;
  for (int i = 0; i < 1000; ++i) thousand_lines += std::to_string(1000 + i) + "\n";
  struct Case {
    const char* what;
    std::string input;
    Args option;  // given alike to hewcut and to split
  };
  const Case cases[] = {
      {"-b, two blocks in pieces of one", pattern_bytes(48000, 1), {"-b", "24000"}},
      {"-b, three blocks in pieces of one", pattern_bytes(72000, 2), {"-b", "24000"}},
      {"-b, two blocks in one piece", pattern_bytes(48000, 3), {"-b", "48000"}},
      {"-b, pieces of half a block ending at the end of the input", pattern_bytes(48000, 4), {"-b", "12000"}},
      {"-b, pieces of several blocks ending at the end of the input", pattern_bytes(24000 * 40, 5), {"-b", "240000"}},
      {"-b, a piece size that divides the input", pattern_bytes(35, 6), {"-b", "7"}},
      {"-b, a piece size that does not", pattern_bytes(36, 7), {"-b", "7"}},
      {"-b, a block and a byte", pattern_bytes(24001, 8), {"-b", "24000"}},
      {"-b, pieces of a block and a byte", pattern_bytes(72003, 9), {"-b", "24001"}},
      {"-n, small pieces", pattern_bytes(10000, 10), {"-n", "4"}},
      {"-n, pieces of one 24000-byte block each", pattern_bytes(72000, 11), {"-n", "3"}},
      {"-n, pieces of two blocks each", pattern_bytes(96000, 12), {"-n", "2"}},
      {"-n, pieces of one byte", pattern_bytes(100, 13), {"-n", "100"}},
      {"-n, the whole input in one piece", pattern_bytes(25000, 14), {"-n", "1"}},
      {"-n, pieces of 25000 bytes, across the blocks", pattern_bytes(150000, 15), {"-n", "6"}},
      {"-n, pieces of many blocks", pattern_bytes(24000 * 60, 16), {"-n", "4"}},
      {"-n l/N, ten lines in ten pieces", ten_lines, {"-n", "l/10"}},
      {"-n l/N, ten lines in five pieces", ten_lines, {"-n", "l/5"}},
      {"-n l/N, ten lines in two pieces", ten_lines, {"-n", "l/2"}},
      {"-n l/N, ten lines in one piece", ten_lines, {"-n", "l/1"}},
      {"-n l/N, a thousand lines in four pieces", thousand_lines, {"-n", "l/4"}},
      {"-n l/N, a thousand lines in eight pieces", thousand_lines, {"-n", "l/8"}},
      {"-n l/N, a thousand lines in 500 pieces", thousand_lines, {"-n", "l/500"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + std::to_string(c.input.size()) + " bytes, " + c.option[0] + " " +
                 c.option[1]);
    Args args = {"BIG.TXT"};
    args.insert(args.end(), c.option.begin(), c.option.end());
    const SplitRun run = run_on(c.input, args);
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;

    TempDir reference;
    reference.write("in", c.input);
    Args split_args = c.option;
    split_args.insert(split_args.end(), {"-a", "3", "--numeric-suffixes=1", "in", "BIG."});
    const Outcome cut = run_program(split, split_args, reference.path());
    ASSERT_EQ(cut.exit_status, 0) << cut.output;
    Files expected = files_below(reference.path());
    expected.erase("in");
    EXPECT_EQ(run.pieces, expected);
  }
}

// --dir: the pieces of a plain run, in the directory, and nothing written next to the input;
// with -v each piece's line is its path, the directory as typed with one separator.
TEST(Options, DirectoryForThePieces) {
  const std::string input = pattern_bytes(25000);
  const SplitRun plain = run_on(input, {"BIG.TXT", "/ans=s,10000,n,,n"});
  ASSERT_EQ(plain.outcome.exit_status, 0);
  ASSERT_EQ(plain.pieces.size(), 3u);
  struct Case {
    const char* what;
    std::string make;  // the directory to make, below the input's
    std::string given;
    std::string shown;
  };
  const Case cases[] = {
      {"a name with a dot", "out.d", "out.d", "out.d/"},
      {"a name with blanks", "my pieces", "my pieces", "my pieces/"},
      {"written with its separator, which is not doubled", "out.d", "out.d/", "out.d/"},
      {"a directory below another", "a/b c.d", "a/b c.d", "a/b c.d/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("BIG.TXT", input);
    fs::create_directories(dir.file(c.make));
    const Outcome outcome =
        run_program(program_path(), {"BIG.TXT", "-v", "-b", "10000", "--dir=" + c.given}, dir.path());
    EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
    std::string expected;
    for (const auto& [name, bytes] : plain.pieces) expected += c.shown + name + "\n";
    EXPECT_EQ(outcome.output, expected);
    EXPECT_EQ(outcome.errors, "");

    Files expected_files = {{"BIG.TXT", input}};
    for (const auto& [name, bytes] : plain.pieces) expected_files[(fs::path(c.make) / name).string()] = bytes;
    EXPECT_EQ(files_below(dir.path()), expected_files);
  }
}

// Names after "--" are inputs even where they look like options.
TEST(Options, NamesAfterDoubleDash) {
  const std::string input = pattern_bytes(25);
  struct Case {
    const char* what;
    std::string name;
    std::string input;
    Args args;
    std::vector<std::string> parts;
    std::string base;
  };
  const Case cases[] = {
      {"a name beginning with -", "-x.txt", input, {"-b", "10", "--", "-x.txt"},
       {input.substr(0, 10), input.substr(10, 10), input.substr(20)}, "-X."},
      {"a name that is the help option", "--help", input, {"-b", "10", "--", "--help"},
       {input.substr(0, 10), input.substr(10, 10), input.substr(20)}, "--HELP."},
      {"a name that is an option taking a value", "-b", "one\ntwo\n", {"-l", "1", "--", "-b"},
       {"one\n", "two\n"}, "-B."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write(c.name, c.input);
    const Outcome outcome = run_program(program_path(), c.args, dir.path());
    EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
    Files expected = numbered(c.parts, c.base);
    expected[c.name] = c.input;
    EXPECT_EQ(files_below(dir.path()), expected);
  }
}

// With several names, a pattern or a list file, each input has its own run, announced by
// nothing; -n sizes each input by itself. An input that -n cannot divide is passed over with
// its reason on standard error, the batch goes on, and it ends with status 1.
TEST(Options, EachInputOfABatch) {
  const std::string ten = pattern_bytes(10, 10);
  const std::string hundred = pattern_bytes(100, 100);
  const std::string listing =
      " Directory of C:\\DATA\r\n"
      "\r\n"
      "A        TXT        10 12-01-94   9:15a\r\n"
      "B        TXT       100 12-01-94   9:15a\r\n";
  struct Case {
    const char* what;
    Files files;
    Args args;
    Files pieces;        // every file the run must add
    std::string errors;  // all that standard error must show
    int status;
  };
  const Case cases[] = {
      {"two names with -n 2: pieces of 5 and of 50", {{"A.TXT", ten}, {"B.TXT", hundred}},
       {"-n", "2", "A.TXT", "B.TXT"},
       {{"A.001", ten.substr(0, 5)}, {"A.002", ten.substr(5)}, {"B.001", hundred.substr(0, 50)},
        {"B.002", hundred.substr(50)}},
       "", 0},
      {"a pattern with -l 2 after it", {{"A.TXT", "a\nb\nc\n"}, {"B.TXT", "d\ne\n"}, {"C.LOG", "f\n"}},
       {"*.TXT", "-l", "2"},
       {{"A.001", "a\nb\n"}, {"A.002", "c\n"}, {"B.001", "d\ne\n"}},
       "", 0},
      {"a list file with -n 2", {{"A.TXT", ten}, {"B.TXT", hundred}, {"LIST", listing}}, {"@LIST", "-n", "2"},
       {{"A.001", ten.substr(0, 5)}, {"A.002", ten.substr(5)}, {"B.001", hundred.substr(0, 50)},
        {"B.002", hundred.substr(50)}},
       "", 0},
      {"a pattern with -n and --dir", {{"A.TXT", ten}, {"B.TXT", hundred}, {"out.d/KEEP", "k"}},
       {"--dir=out.d", "*.TXT", "-n", "2"},
       {{"out.d/A.001", ten.substr(0, 5)}, {"out.d/A.002", ten.substr(5)}, {"out.d/B.001", hundred.substr(0, 50)},
        {"out.d/B.002", hundred.substr(50)}},
       "", 0},
      {"a device -n cannot divide, passed over", {{"SMALL.TXT", "xy"}},
       {"-n", "1", "NUL", "SMALL.TXT"},
       {{"SMALL.001", "xy"}},
       "hewcut: NUL: -n divides a file's size, and this input is no file\n",
       1},
      {"a line count past 32 bits: the whole of a small input, refused for one of 4 GiB or more",
       {{"SMALL.TXT", "x\ny\n"}},
       {"-l", "4294967296", "HUGE.DAT", "SMALL.TXT"},
       {{"SMALL.001", "x\ny\n"}},
       "hewcut: HUGE.DAT: 4294967296 lines in a piece: no piece of this input counts more than 4294967295\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) {
      fs::create_directories(fs::path(dir.file(name)).parent_path());
      dir.write(name, bytes);
    }
    const bool huge = std::find(c.args.begin(), c.args.end(), "HUGE.DAT") != c.args.end();
    if (huge) {
      // Sparse: 5 GiB that take no room.
      dir.write("HUGE.DAT", "");
      ASSERT_EQ(::truncate(dir.file("HUGE.DAT").c_str(), 5368709120), 0);
    }
    const Outcome outcome = run_program(program_path(), c.args, dir.path());
    EXPECT_EQ(outcome.exit_status, c.status) << outcome.errors;
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, c.errors);
    if (huge) {
      // Its size as it was; taken away before its 5 GiB would be read.
      EXPECT_EQ(fs::file_size(dir.file("HUGE.DAT")), 5368709120u);
      fs::remove(dir.file("HUGE.DAT"));
    }
    const Files found = files_below(dir.path());
    Files expected = c.files;
    expected.insert(c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(found, expected);
  }
}

// A command line the options refuse: the one line on standard error saying why and status 1, before any run
// (no banner, no dialog that the typed answers would lead through, no piece). The options
// before the refused one are good ones, so nothing is run on them either.
TEST(Options, RefusedBeforeAnyRun) {
  std::string long_hex;  // 81 characters as written, 27 bytes
  for (int i = 0; i < 27; ++i) long_hex += "\\41";
  const std::string size_form =
      ": a size is written in digits, with commas between thousands (10,000), and may end in K, M or G (1024, "
      "1024^2, 1024^3 bytes; also KiB, MiB, GiB) or KB, MB or GB (1000, 1000^2, 1000^3 bytes)";
  struct Case {
    const char* what;
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {"a piece of 2^63 bytes", {"BIG.TXT", "-b", "8589934592G"},
       "hewcut: -b 8589934592G: a piece holds at most 9223372036854775807 bytes (8 EiB less one byte)"},
      {"a size of another form", {"BIG.TXT", "--bytes=1.5M"}, "hewcut: --bytes=1.5M" + size_form},
      {"a piece size of 0 without a break string", {"-b0", "BIG.TXT"},
       "hewcut: -b 0: the piece size must be at least 1 byte"},
      {"no lines a piece", {"BIG.TXT", "-l", "0"}, "hewcut: -l 0: the count must be at least 1"},
      {"records of no bytes", {"BIG.TXT", "-r", "0", "--every=1"}, "hewcut: -r 0: the count must be at least 1"},
      {"no pieces", {"BIG.TXT", "-n", "0"}, "hewcut: -n 0: the count must be at least 1"},
      {"a count above the largest", {"BIG.TXT", "-n", "9223372036854775808"},
       "hewcut: -n 9223372036854775808: a number can be at most 9223372036854775807"},
      {"a record longer than the record layout holds", {"BIG.TXT", "-r", "39694", "--every=1"},
       "hewcut: -r 39694: the record length must be from 1 to 39693"},
      {"pieces of records larger than a file may be", {"BIG.TXT", "-r", "1000", "--every=9223372036854776"},
       "hewcut: -r 1000 --every=9223372036854776: a file can be at most 9223372036854775807 characters large"},
      {"... with the CR LF that --crlf adds to each", {"BIG.TXT", "-r", "998", "--crlf", "--every=9223372036854776"},
       "hewcut: -r 998 --every=9223372036854776: a file can be at most 9223372036854775807 characters large"},
      {"two ways of splitting", {"BIG.TXT", "-b", "10", "-l", "2"}, "hewcut: -b and -l cannot be given together"},
      {"-C with -b", {"BIG.TXT", "-C", "10", "-b", "10"}, "hewcut: -b and -C cannot be given together"},
      {"-C with -n", {"BIG.TXT", "--line-bytes=10", "-n", "2"}, "hewcut: -n and -C cannot be given together"},
      {"-C with -l", {"BIG.TXT", "-C", "10", "-l", "2"}, "hewcut: -l and -C cannot be given together"},
      {"-C with -r", {"BIG.TXT", "-C", "10", "-r", "2", "--every=1"}, "hewcut: -r and -C cannot be given together"},
      {"a -C size of 0", {"BIG.TXT", "-C", "0"}, "hewcut: -C 0: the piece size must be at least 1 byte"},
      {"a -C size of 0 with a break string", {"BIG.TXT", "-C0", "--at=x"},
       "hewcut: -C 0: the piece size must be at least 1 byte"},
      {"a -C size of another form", {"BIG.TXT", "--line-bytes=1.5M"}, "hewcut: --line-bytes=1.5M" + size_form},
      {"a -C size of 2^63 bytes", {"BIG.TXT", "-C", "8589934592G"},
       "hewcut: -C 8589934592G: a piece holds at most 9223372036854775807 bytes (8 EiB less one byte)"},
      {"--kind with -C", {"BIG.TXT", "-C", "10", "--at=x", "--kind=end"},
       "hewcut: --kind cannot be given with -C, whose pieces end after their break"},
      {"--every with -C", {"BIG.TXT", "-C", "10", "--at=x", "--every=2"},
       "hewcut: --every goes with --at alone (occurrences per piece), --match (matching lines per piece) or with -r (records per piece)"},
      {"options and /ans=", {"BIG.TXT", "-b", "10", "/ans=s,10,n,,n"},
       "hewcut: options and /ans= cannot be given together"},
      {"standard input named twice", {"-b", "10", "-", "-"}, "hewcut: - (standard input) is named twice"},
      {"an invalid hex code", {"BIG.TXT", "--at=\\zz"},
       "hewcut: --at: invalid hex code \\zz (a code is \\ and two hex digits)"},
      {"a break string longer than its field as written, though short decoded", {"BIG.TXT", "--at=" + long_hex},
       "hewcut: --at: the break string is 81 characters long as written; its field holds 80"},
      {"an empty break string", {"BIG.TXT", "--at="}, "hewcut: --at: the break string is empty"},
      {"a directory that does not exist", {"BIG.TXT", "-b", "10", "--dir=missing"},
       "hewcut: --dir=missing: no such directory"},
      {"a file given as the directory", {"BIG.TXT", "-b", "10", "--dir=BIG.TXT"},
       "hewcut: --dir=BIG.TXT: no such directory"},
      {"-r without --every", {"BIG.TXT", "-r", "10"}, "hewcut: -r needs --every=N, the records in each piece"},
      {"--kind without --at", {"BIG.TXT", "-b", "10", "--kind=start"}, "hewcut: --kind goes with --at or --match"},
      {"a kind of break that is none", {"BIG.TXT", "--at=x", "--kind=middle"},
       "hewcut: --kind=middle: the kind of break is start, end or drop"},
      {"--crlf without -r", {"BIG.TXT", "-l", "2", "--crlf"}, "hewcut: --crlf goes with -r"},
      {"--7bit with -b", {"BIG.TXT", "-b", "10", "--7bit"}, "hewcut: --7bit goes with -l or -r"},
      {"--every with -b", {"BIG.TXT", "-b", "10", "--at=x", "--every=2"},
       "hewcut: --every goes with --at alone (occurrences per piece), --match (matching lines per piece) or with -r (records per piece)"},
      {"--at with -l", {"BIG.TXT", "-l", "2", "--at=x"}, "hewcut: --at cannot be given with -l"},
      {"--at with -n l/N", {"BIG.TXT", "-n", "l/2", "--at=x"},
       "hewcut: --at cannot be given with -n l/N, which breaks at line ends"},
      {"an unknown long option after good ones", {"BIG.TXT", "-b", "10", "--frob"},
       "hewcut: unknown option --frob (hewcut --help lists the options)"},
      {"an unknown short option", {"-x", "BIG.TXT"}, "hewcut: unknown option -x (hewcut --help lists the options)"},
      {"a value missing at the end", {"BIG.TXT", "-b"}, "hewcut: -b needs a value"},
      {"a long option's value missing at the end", {"BIG.TXT", "--lines"}, "hewcut: --lines needs a value"},
      {"an option given twice in its two spellings", {"BIG.TXT", "-b", "10", "--bytes=20"},
       "hewcut: --bytes is given twice"},
      {"a flag given twice", {"BIG.TXT", "-b", "10", "--pause", "--pause"}, "hewcut: --pause is given twice"},
      {"a flag with a value", {"BIG.TXT", "-r", "10", "--every=2", "--crlf=yes"}, "hewcut: --crlf takes no value"},
      {"no way of splitting", {"BIG.TXT", "--pause"},
       "hewcut: say how to split: -b SIZE, -C SIZE, -n N, -l N, -r LEN, --at=STRING or --match=REGEX"},
      {"no input", {"-b", "10"}, "hewcut: no input is named"},
      {"no digits", {"BIG.TXT", "-b", "10", "--digits=0"}, "hewcut: --digits=0: the count must be at least 1"},
      {"more digits than a piece's number has", {"BIG.TXT", "-b", "10", "--digits=19"},
       "hewcut: --digits=19: a piece's number has from 1 to 18 digits"},
      {"digits of another form", {"BIG.TXT", "-b", "10", "--digits=4x"},
       "hewcut: --digits=4x: a count is written in digits, with commas between thousands (10,000)"},
      {"an empty prefix", {"BIG.TXT", "-b", "10", "--prefix="},
       "hewcut: --prefix=: the pieces need a name before their numbers"},
      {"a prefix longer than a piece's name may be", {"BIG.TXT", "-b", "10", "--prefix=" + std::string(4082, 'p')},
       "hewcut: --prefix: the prefix is 4082 characters long; with a dot and 18 digits a piece's name may be 4100"},
      {"a prefix with --dir", {"BIG.TXT", "-b", "10", "--prefix=x", "--dir=."},
       "hewcut: --prefix and --dir cannot be given together: a directory part of the prefix says where the pieces go"},
      {"a filter of no command", {"BIG.TXT", "-b", "10", "--filter="}, "hewcut: --filter=: the command is empty"},
      {"a filter with --resume, which cannot know its pieces", {"BIG.TXT", "-b", "10", "--sums", "--resume", "--filter=cat"},
       "hewcut: --resume cannot be given with --filter: the filter makes the pieces' files, and hewcut cannot tell "
       "which of them are whole"},
      {"a filter with --sync", {"BIG.TXT", "-b", "10", "--sync", "--filter=cat"},
       "hewcut: --sync cannot be given with --filter: the filter writes the pieces' files, not hewcut"},
      {"a filter with /d", {"BIG.TXT", "-b", "10", "--filter=cat", "/d"},
       "hewcut: /d cannot be given with --filter: the pieces go to the filter, and no file of the run takes the "
       "input's place"},
      {"a filter given twice", {"BIG.TXT", "-b", "10", "--filter=cat", "--filter", "gzip"},
       "hewcut: --filter is given twice"},
  };
  const std::string input = pattern_bytes(25);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("BIG.TXT", input);
    // Answers that would split the file, were the dialog to run.
    const Outcome outcome = run_program(program_path(), c.args, dir.path(), "s\n10\nn\n\nn\n");
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, c.message + "\n");
    EXPECT_EQ(files_below(dir.path()), (Files{{"BIG.TXT", input}}));
  }
}

// --help (or -h) lists the options, wherever it stands and whatever else the line holds, and
// splits nothing.
TEST(Options, HelpListsTheOptions) {
  for (const Args& args : {Args{"--help"}, Args{"BIG.TXT", "-b", "8589934592G", "--help"}, Args{"-h"},
                           Args{"-b", "10", "BIG.TXT", "-h"}}) {
    SCOPED_TRACE(args.back() + " of " + std::to_string(args.size()) + " arguments");
    TempDir dir;
    dir.write("BIG.TXT", "abc");
    const Outcome outcome = run_program(program_path(), args, dir.path());
    EXPECT_EQ(outcome.exit_status, 0);
    for (const char* option : {"-b SIZE", "--bytes=SIZE", "-C SIZE", "--line-bytes=SIZE", "-n N", "--at=STRING", "--kind=start|end|drop", "--every=N",
                               "-l N", "-r LEN", "--crlf", "--7bit", "--dir=DIR", "--pause", "--sums", "--sync",
                               "--prefix=PREFIX", "--digits=N", "-v, --verbose", "-q, --quiet", "-h, --help",
                               "-V, --version", "--progress", "--filter=COMMAND",
                               "--pause                 wait for a key before each piece, the first included"}) {
      EXPECT_NE(outcome.output.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(outcome.errors, "") << "refused";
    EXPECT_EQ(files_below(dir.path()), (Files{{"BIG.TXT", "abc"}}));
  }
}

}  // namespace
}  // namespace hewcut
