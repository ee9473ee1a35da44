// --match=REGEX: a new piece at every line that matches, against the system's csplit, whose
// `csplit -z FILE '/REGEX/' '{*}'` and `'%REGEX%' '/REGEX/' '{*}'` cut the same pieces (the
// patterns here mean the same in its basic syntax and in hewcut's; csplit runs in the C locale,
// where it matches bytes as hewcut does). Each row runs through hewcut, hewcut-plain where this
// build has it, and hewcut reading the input from standard input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::Outcome;
using testing::run_program;
using testing::TempDir;
using Args = std::vector<std::string>;
using Pieces = std::vector<std::string>;

std::string csplit() {
  for (const char* candidate : {"/usr/bin/csplit", "/bin/csplit"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

// The files of the directory but `except`, in the order of their names, read.
Pieces files_in(const TempDir& dir, const std::string& except) {
  Pieces pieces;
  for (const std::string& name : dir.list()) {
    if (name != except) pieces.push_back(dir.read(name));
  }
  return pieces;
}

struct Made {
  int status = -1;
  std::string errors;
  Pieces pieces;
};

Made csplit_pieces(const std::string& input, const Args& patterns) {
  TempDir dir;
  dir.write("in.log", input);
  Args args = {"-z", "-s", "-n", "6", "-f", "x", "in.log"};
  args.insert(args.end(), patterns.begin(), patterns.end());
  const Outcome run = run_program(csplit(), args, dir.path(), {}, {"LC_ALL=C"});
  return {run.exit_status, run.errors, files_in(dir, "in.log")};
}

// hewcut's pieces of the input as a file (named in.log), or from standard input (`stream`).
Made hewcut_pieces(const std::string& program, const std::string& input, const Args& options, bool stream) {
  TempDir dir;
  if (!stream) dir.write("in.log", input);
  Args args = options;
  args.push_back(stream ? "-" : "in.log");
  const Outcome run = run_program(program, args, dir.path(), stream ? input : std::string());
  EXPECT_EQ(run.output, "");
  return {run.exit_status, run.errors, files_in(dir, "in.log")};
}

// Each program on the file, and hewcut from standard input.
std::vector<std::pair<std::string, bool>> runs() {
  std::vector<std::pair<std::string, bool>> all = {{testing::program_path(), true}};
  for (const std::string& program : testing::compared_programs()) all.push_back({program, false});
  return all;
}

TEST(Match, ThePiecesOfCsplit) {
  if (csplit().empty()) GTEST_SKIP() << "no csplit to compare with";
  std::string long_lines = "first\n" + std::string(3 << 20, 'l') + "\nMARK one\n" + std::string(1 << 20, 'm') +
                           "MARK not at the start\nMARK two\n";
  std::string many;
  for (int i = 0; i < 20000; ++i) many += (i % 997 == 0 ? "2026-01-01 00:00:00 FATAL " : "2026-01-01 00:00:01 INFO ") + std::to_string(i) + "\n";
  const struct {
    const char* reason;
    std::string input;
    std::string regex;
  } kCases[] = {
      {"a match on the first line", "MARK 1\na\nb\nMARK 2\nc\n", "^MARK"},
      {"none at all", "a\nb\nc\n", "zzz"},
      {"adjacent matches", "a\nMARK\nMARK\nMARK\nb\n", "MARK"},
      {"a last line without LF", "a\nMARK\nb", "MARK"},
      {"a last line without LF that matches", "a\nb\nMARK", "MARK"},
      {"a line, not a string: BENCHMARK is no line that starts with MARK", "x BENCHMARK y\nMARK 1\n", "^MARK"},
      {"the line's end", "end\nx end\nend x\n", "end$"},
      {"empty lines", "a\n\nb\n\n", "^$"},
      {"a class does not run over a line's end", "a\nb\nab\nb\n", "a[^x]*b"},
      {"the empty pattern matches every line", "a\nb\nc\n", ""},
      {"NUL and bytes that are no UTF-8", std::string("a\0b\nMARK\0x\n\xff\xfe\nMARK\n", 19), "MARK"},
      {"lines longer than a read", long_lines, "^MARK"},
      {"a log with a match every 997 lines", many, "^2026-..-.. ..:..:.. FATAL"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    const struct {
      Args options;
      Args csplit;
    } kForms[] = {
        {{"--match=" + c.regex}, {"/" + c.regex + "/", "{*}"}},
        {{"--match=" + c.regex, "--skip"}, {"%" + c.regex + "%", "/" + c.regex + "/", "{*}"}},
    };
    for (const auto& form : kForms) {
      SCOPED_TRACE(form.csplit[0]);
      const Made expected = csplit_pieces(c.input, form.csplit);
      for (const auto& [program, stream] : runs()) {
        SCOPED_TRACE(program + (stream ? " from standard input" : ""));
        const Made made = hewcut_pieces(program, c.input, form.options, stream);
        EXPECT_EQ(made.status, expected.status) << made.errors;
        EXPECT_EQ(made.pieces, expected.pieces);
        if (expected.status != 0) {
          EXPECT_EQ(made.errors, "hewcut: " + std::string(stream ? "standard input" : "in.log") + ": no line matches " + c.regex +
                                     ", from which --skip keeps the input\n");
        }
      }
    }
  }
}

// The kinds and counts csplit has no form for, and an empty input, which it makes no piece of.
TEST(Match, KindsCountsAndAHeader) {
  const struct {
    const char* reason;
    Args options;
    std::string input;
    Pieces pieces;
  } kCases[] = {
      {"end: the matching line ends its piece, also one that follows another",
       {"--match=^MARK", "--kind=end"}, "a\nMARK\nMARK\nb\nMARK\n", {"a\nMARK\n", "MARK\n", "b\nMARK\n"}},
      {"drop: matching lines thrown away, no empty piece between two",
       {"--match=^MARK", "--kind=drop"}, "a\nMARK\nMARK\nb\nMARK\nc", {"a\n", "b\n", "c"}},
      {"every: three matching lines to a piece after the lines before the first",
       {"--match=M", "--every=3"}, "a\nM1\nM2\nM3\nM4\nM5\n", {"a\n", "M1\nM2\nM3\n", "M4\nM5\n"}},
      {"a header on top, never matched itself",
       {"--match=^M", "--header"}, "Mhead\nM1\na\nM2\n", {"Mhead\nM1\na\n", "Mhead\nM2\n"}},
      {"an empty input gives its one empty piece", {"--match=M"}, "", {""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    for (const auto& [program, stream] : runs()) {
      SCOPED_TRACE(program + (stream ? " from standard input" : ""));
      const Made made = hewcut_pieces(program, c.input, c.options, stream);
      EXPECT_EQ(made.status, 0) << made.errors;
      EXPECT_EQ(made.pieces, c.pieces);
    }
  }
}

TEST(Match, APatternThatDoesNotCompileIsRefusedBeforeAnythingIsOpened) {
  TempDir dir;
  dir.write("in.log", "a\n");
  const Outcome run = run_program(testing::program_path(), {"--match=a(b", "in.log"}, dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, "hewcut: --match=a(b: missing closing parenthesis at offset 3 of the pattern\n");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"in.log"});
}

}  // namespace
}  // namespace hewcut
