// Inputs that read only forward, in the options form: standard input as "-", a FIFO, a pipe
// of process substitution, /dev/stdin. Each way of splitting gives them the pieces it gives the
// same bytes named as a file, under the names x.001, x.002, ... (or --prefix); what needs the
// input's size, or to read it again, is refused; and no piece is made in place of the input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut::testing {
namespace {

// LF lines of assorted lengths with every byte value among them but LF, so that the text and
// block paths both see the whole range; long enough to cross the text path's buffer and many
// of the block path's blocks.
std::string mixed_lines(size_t lines) {
  std::string text;
  const std::string bytes = pattern_bytes(lines * 97, 3);
  size_t at = 0;
  for (size_t i = 0; i < lines; ++i) {
    const size_t length = (i * 37) % 160;
    for (size_t k = 0; k < length; ++k, ++at) text += bytes[at] == '\n' ? ' ' : bytes[at];
    text += "\n";
  }
  return text;
}

// The pieces' contents in the order of their names: `stem` and digits.
std::vector<std::string> pieces(const TempDir& dir, const std::string& stem) {
  std::vector<std::string> found;
  for (const std::string& name : dir.list()) {
    if (name.rfind(stem, 0) == 0 && name.size() > stem.size() &&
        name.find_first_not_of("0123456789", stem.size()) == std::string::npos) {
      found.push_back(dir.read(name));
    }
  }
  return found;
}

// Where two lists of pieces first differ, in a line; empty when they are the same.
std::string first_difference(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
  for (size_t i = 0; i < got.size() && i < expected.size(); ++i) {
    if (got[i] != expected[i]) {
      return "piece " + std::to_string(i + 1) + " differs: " + std::to_string(got[i].size()) + " bytes, expected " +
             std::to_string(expected[i].size());
    }
  }
  if (got.size() != expected.size()) {
    return std::to_string(got.size()) + " pieces, expected " + std::to_string(expected.size());
  }
  return "";
}

Outcome run_shell(const TempDir& dir, const std::string& command, const std::string& input = {}) {
  return run_program("/bin/bash", {"-c", command}, dir.path(), input, {"HEWCUT=" + program_path()});
}

// How the stream reaches the program; INPUT is the file that holds its bytes, ARGS the options.
struct Feed {
  const char* why;
  const char* command;
};
const Feed kFeeds[] = {
    {"standard input from a pipe", "cat INPUT | \"$HEWCUT\" ARGS -"},
    {"standard input from the file itself", "\"$HEWCUT\" ARGS - < INPUT"},
    {"a FIFO, its writer started first", "mkfifo fifo && { cat INPUT > fifo & } && \"$HEWCUT\" ARGS fifo; s=$?; rm fifo; exit $s"},
    {"a FIFO whose writer comes later", "mkfifo fifo && { sleep 0.3; cat INPUT > fifo; } & sleep 0.1; \"$HEWCUT\" ARGS fifo; s=$?; wait; rm -f fifo; exit $s"},
    {"process substitution", "\"$HEWCUT\" ARGS <(cat INPUT)"},
    {"/dev/stdin", "cat INPUT | \"$HEWCUT\" ARGS /dev/stdin"},
};

// Every way of splitting, over a stream and over the same bytes named as a file: the same
// pieces, in the same order, and nothing on either output.
TEST(Streams, EveryWayGivesAStreamThePiecesOfTheFile) {
  // Three lines longer than a stream keeps by default, which -C reads on over before it goes
  // back to where they start.
  std::string input = mixed_lines(40000);
  for (const size_t at : {size_t{700000}, size_t{1900000}, size_t{2600000}}) {
    input.insert(input.find('\n', at) + 1, std::string(300000, 'L') + "\n");
  }
  const struct {
    const char* why;
    std::string args;
  } kWays[] = {
      {"by size", "-b 70000"},
      {"by size, a piece larger than the bytes kept behind", "-b 1500K"},
      {"by size, carried on to a line end", "-b 70000 --at='\\0a'"},
      {"by size, a break string that starts the next piece", "-b 300000 --at='\\0a' --kind=start"},
      {"by size, the break string dropped", "-b 24000 --at='\\0a' --kind=drop"},
      {"at a break string, occurrences per piece", "--at='\\0a' --every=5000"},
      {"by lines", "-l 7000"},
      {"by lines, 7-bit", "-l 1000 --7bit"},
      {"by records", "-r 333 --every=2000"},
      {"by size, with a checksum list", "-b 500000 --sums"},
      {"by size, each piece through a filter", "-b 400000 --filter='cat > \"$FILE\"'"},
      {"at most a size of whole lines", "-C 700000"},
      {"at most a size, ending after a break string", "-C 350000 --at='L\\0a'"},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.why);
    TempDir file_dir;
    file_dir.write("BIG.TXT", input);
    const Outcome from_file = run_shell(file_dir, "\"$HEWCUT\" " + way.args + " BIG.TXT");
    ASSERT_EQ(from_file.exit_status, 0) << from_file.errors;
    const std::vector<std::string> expected = pieces(file_dir, "BIG.");
    ASSERT_GT(expected.size(), 1u);
    for (const Feed& feed : kFeeds) {
      SCOPED_TRACE(feed.why);
      TempDir dir;
      dir.write("in.dat", input);
      std::string command = feed.command;
      command.replace(command.find("ARGS"), 4, way.args);
      command.replace(command.find("INPUT"), 5, "in.dat");
      const Outcome run = run_shell(dir, command);
      EXPECT_EQ(run.exit_status, 0) << run.errors;
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(first_difference(pieces(dir, "x."), expected), "");
      if (way.args.find("--sums") != std::string::npos) {
        // The list names the pieces x.001, ... and the whole after their prefix.
        std::string list = file_dir.read("BIG.SHA256");
        list.replace(list.rfind("  BIG.TXT"), 9, "  x");
        for (size_t at = 0; (at = list.find("  BIG.", at)) != std::string::npos;) list.replace(at, 6, "  x.");
        EXPECT_EQ(dir.read("x.SHA256"), list);
      }
    }
  }
}

// What a stream cannot give: its size, a second reading, a key from standard input when it is
// the input; refused with one line naming it, nothing made. --prefix names its pieces, and what
// an earlier split of the same names left goes after a run that completed. (The writer of a
// pipe that is refused before it is read may be told so: its words are not ours.)
TEST(Streams, WhatAStreamCannotGiveIsRefused) {
  const struct {
    const char* why;
    std::string command;
    std::string errors;
    std::vector<std::string> made;  // besides in.dat
    int status = -1;                // -1: 1 where errors are said, 0 where none
  } kCases[] = {
      {"-n on a pipe", "cat in.dat 2>/dev/null | \"$HEWCUT\" -n 3 -",
       "hewcut: standard input: -n divides a file's size, and this input is no file\n", {}},
      {"-n on /dev/stdin, a pipe", "cat in.dat 2>/dev/null | \"$HEWCUT\" -n 3 /dev/stdin",
       "hewcut: /dev/stdin: -n divides a file's size, and this input is no file\n", {}},
      {"-n on standard input that is a file: its size is known", "\"$HEWCUT\" -n 3 - < in.dat", "",
       {"x.001", "x.002", "x.003"}},
      {"--pause would read the input for its key", "cat in.dat 2>/dev/null | \"$HEWCUT\" -b 10000 --pause -",
       "hewcut: standard input: --pause waits for a key on standard input, which is the input\n", {}},
      {"/d would put the output in place of standard input", "\"$HEWCUT\" -b 10000 /d - < in.dat",
       "hewcut: standard input: /d replaces an input named as a file by its output, and this input is none\n", {}},
      {"--resume takes up a file's split", "cat in.dat 2>/dev/null | \"$HEWCUT\" -b 10000 --sums --resume -",
       "hewcut: standard input: --resume takes up the split of a file named as an input, and this input is none\n",
       {}},
      {"standard input named twice", "cat in.dat 2>/dev/null | \"$HEWCUT\" -b 10000 - -", "hewcut: - (standard input) is named twice\n",
       {}},
      {"--prefix names the pieces", "cat in.dat 2>/dev/null | \"$HEWCUT\" -b 10000 --prefix=part -", "",
       {"part.001", "part.002", "part.003"}},
      {"--dir takes them", "mkdir out && cat in.dat 2>/dev/null | \"$HEWCUT\" -b 10000 --dir=out/ -", "",
       {"out", "out/x.001", "out/x.002", "out/x.003"}},
      {"a failure of the run names standard input", "cat in.dat 2>/dev/null | \"$HEWCUT\" -b 1000 --digits=1 -",
       "hewcut: standard input: No more than 9 pieces can be made: their numbers have 1 digits\n",
       {"x.1", "x.2", "x.3", "x.4", "x.5", "x.6", "x.7", "x.8", "x.9"}},
      {"an earlier split's piece goes after the run", "echo old > x.004 && cat in.dat | \"$HEWCUT\" -b 10000 -",
       "hewcut: x.004: removed, left by an earlier split\n", {"x.001", "x.002", "x.003"}, 0},
  };
  const std::string input = pattern_bytes(25000, 8);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    dir.write("in.dat", input);
    const Outcome run = run_shell(dir, c.command);
    EXPECT_EQ(run.exit_status, c.status >= 0 ? c.status : c.errors.empty() ? 0 : 1);
    EXPECT_EQ(run.errors, c.errors);
    std::vector<std::string> made;
    for (const std::string& name : dir.list()) {
      if (name == "in.dat") continue;
      made.push_back(name);
      if (name == "out") {
        std::vector<std::string> inner;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("out"))) {
          inner.push_back("out/" + entry.path().filename().string());
        }
        std::sort(inner.begin(), inner.end());
        made.insert(made.end(), inner.begin(), inner.end());
      }
    }
    EXPECT_EQ(made, c.made);
  }
}

// No piece is made in place of the stream's own file, nor of standard input's file while
// another input of the batch is split, nor through a FIFO named like a piece; the other pieces
// of the run are made or not as for any refused piece; nor through a link named like one.
TEST(Streams, NoPieceTakesThePlaceOfTheInputOrAFifo) {
  const std::string input = pattern_bytes(25000, 4);
  {
    SCOPED_TRACE("standard input is the file x.002, which the second piece would replace");
    TempDir dir;
    dir.write("x.002", input);
    const Outcome run = run_shell(dir, "\"$HEWCUT\" -b 10000 - < x.002");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.errors.find("hewcut: x.002: "), std::string::npos) << run.errors;
    EXPECT_EQ(dir.read("x.002"), input);
    EXPECT_FALSE(dir.exists("x.003"));
  }
  for (const char* order : {"- BIG.TXT", "BIG.TXT -"}) {
    SCOPED_TRACE(std::string("standard input is the file BIG.001, an input of the batch that BIG.TXT's run would "
                             "replace with its first piece: ") + order);
    TempDir dir;
    dir.write("BIG.TXT", input);
    dir.write("BIG.001", input.substr(0, 3000));
    const Outcome run = run_shell(dir, std::string("\"$HEWCUT\" -b 10000 ") + order + " < BIG.001");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, "hewcut: BIG.001: it is an input of this batch\n");
    EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 3000));
    EXPECT_EQ(dir.read("x.001"), input.substr(0, 3000));
    EXPECT_FALSE(dir.exists("BIG.002"));
  }
  {
    SCOPED_TRACE("a symbolic link named x.001, through which the piece would reach another file");
    TempDir dir;
    dir.write("in.dat", input);
    dir.write("other", "not a piece");
    ASSERT_EQ(::symlink("other", dir.file("x.001").c_str()), 0);
    const Outcome run = run_shell(dir, "cat in.dat 2>/dev/null | \"$HEWCUT\" -b 10000 -");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, "hewcut: x.001: it is a symbolic link\n");
    EXPECT_EQ(dir.read("other"), "not a piece");
    EXPECT_FALSE(dir.exists("x.002"));
  }
  {
    SCOPED_TRACE("a FIFO named x.001, which a writer of the piece would wait on or fill");
    TempDir dir;
    dir.write("in.dat", input);
    ASSERT_EQ(::mkfifo(dir.file("x.001").c_str(), 0644), 0);
    const Outcome run = run_shell(dir, "cat in.dat 2>/dev/null | \"$HEWCUT\" -b 10000 -");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, "hewcut: x.001: it is not a regular file\n");
    struct stat st;
    ASSERT_EQ(::lstat(dir.file("x.001").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(dir.exists("x.002"));
  }
}

}  // namespace
}  // namespace hewcut::testing
