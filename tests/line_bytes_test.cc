// -C SIZE (--line-bytes): pieces of at most SIZE bytes of whole lines, a line longer than SIZE cut
// into pieces of SIZE, as the system's split -C makes them; with --at, pieces that end after the
// last break string that fits in them. Each row runs through hewcut and, where this build has it,
// hewcut-plain (no fast paths), which must leave the same pieces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::Outcome;
using testing::run_program;
using testing::TempDir;
using Args = std::vector<std::string>;
using Pieces = std::vector<std::string>;


// Every file the run left but the input, in the order of their names, which for hewcut's pieces
// (BIG.001, ...) and split's (xaa, ...) is the order of the pieces.
Pieces pieces_in(const TempDir& dir, const std::string& input) {
  Pieces pieces;
  for (const std::string& name : dir.list()) {
    if (name != input) pieces.push_back(dir.read(name));
  }
  return pieces;
}

// hewcut with the options on BIG.TXT holding `input`: its pieces, status 0 and nothing printed.
Pieces hewcut_pieces(const std::string& program, const std::string& input, const Args& options) {
  TempDir dir;
  dir.write("BIG.TXT", input);
  Args args = options;
  args.push_back("BIG.TXT");
  const Outcome run = run_program(program, args, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(dir.read("BIG.TXT"), input) << "the input changed";
  return pieces_in(dir, "BIG.TXT");
}

std::string system_split() {
  for (const char* candidate : {"/usr/bin/split", "/bin/split"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

// Lines of the given lengths, the line end included in each; `end` is the line end.
std::string lines(const std::vector<size_t>& lengths, std::string_view end = "\n") {
  std::string text;
  char letter = 'a';
  for (const size_t length : lengths) {
    text += std::string(length - end.size(), letter) + std::string(end);
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
  }
  return text;
}

std::vector<size_t> times(size_t count, size_t length) { return std::vector<size_t>(count, length); }

std::vector<size_t> operator+(std::vector<size_t> a, const std::vector<size_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LineBytes, PiecesAreThoseOfSplit) {
  const std::string split = system_split();
  if (split.empty()) GTEST_SKIP() << "the system's split is not installed";
  struct Case {
    const char* why;
    std::string input;
    std::string size;
  };
  const Case cases[] = {
      {"lines shorter than the size, several to a piece", lines(times(40, 10)), "35"},
      {"lines of exactly the size, one to a piece", lines(times(20, 10)), "10"},
      {"lines longer than the size, each cut at the size", lines(times(10, 25)), "10"},
      {"a line of the size and one byte, between short lines", lines({3, 11, 4, 11, 11}), "10"},
      {"pieces that end where the input ends", lines(times(8, 10)), "20"},
      {"no line end at the end", lines(times(9, 7)) + "tail", "20"},
      {"a last line without its end longer than the size", lines(times(3, 7)) + std::string(45, 'z'), "20"},
      {"CR LF text: the LF ends the line", testing::crlf_lines(400, 3), "100"},
      {"a size of one byte", lines({1, 2, 3, 1, 5}) + "xy", "1"},
      {"a size of two bytes: the lines of one byte and their ends", "\n\na\nb\n\nabc\n", "2"},
      {"only line ends", std::string(50, '\n'), "7"},
      {"no line end at all", testing::pattern_bytes(100000, 3), "30000"},
      // Across the 24000-byte blocks the input is read in.
      {"80-byte lines, pieces of whole blocks", lines(times(1200, 80)), "24000"},
      {"80-byte lines, pieces of a block and a byte", lines(times(1200, 80)), "24001"},
      {"80-byte lines, pieces of several blocks", lines(times(3000, 80)), "100000"},
      {"a line end as the last byte of a block", lines({24000, 24000, 10, 24000}), "48000"},
      {"a line end as the first byte after a block", lines({24001, 23999, 24001}), "48000"},
      {"lines longer than a block and than the size", lines({70000, 10, 90000, 5}), "30000"},
      // A line longer than a block after a piece's first lines: read on to its end, it is the
      // piece's when it fits, and the next piece's first when it does not.
      {"a long line that fits after short lines", lines(times(10, 10) + times(1, 50000) + times(10, 10)), "100000"},
      {"a long line that does not fit after short lines", lines(times(10, 10) + times(1, 70000) + times(10, 10)),
       "60000"},
      {"a long line after short lines that ends the input within the size",
       lines(times(10, 10)) + std::string(50000, 'q'), "100000"},
      {"a long line after short lines that ends the input past the size",
       lines(times(10, 10)) + std::string(70000, 'q'), "60000"},
      {"a long line after short lines that ends the input with a full block",
       lines(times(10, 10)) + std::string(48000, 'q'), "100000"},
      {"the size past 32 bits: one piece", lines(times(100, 30)), "5G"},
      {"units as -b takes them", lines(times(3000, 80)), "64K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + std::to_string(c.input.size()) + " bytes, -C " + c.size);
    TempDir reference;
    reference.write("in", c.input);
    const Outcome cut = run_program(split, {"-C", c.size, "in", "x"}, reference.path());
    ASSERT_EQ(cut.exit_status, 0) << cut.output;
    const Pieces expected = pieces_in(reference, "in");
    ASSERT_FALSE(expected.empty());
    for (const std::string& program : testing::compared_programs()) {
      SCOPED_TRACE(program);
      EXPECT_EQ(hewcut_pieces(program, c.input, {"-C", c.size}), expected);
    }
  }
}

// An empty input: split makes no piece; hewcut makes its one empty piece, as every way does.
TEST(LineBytes, EmptyInputGivesOneEmptyPiece) {
  for (const std::string& program : testing::compared_programs()) {
    SCOPED_TRACE(program);
    EXPECT_EQ(hewcut_pieces(program, "", {"--line-bytes=10"}), Pieces{""});
  }
}

// The pieces of -C with a break string: each piece takes at most `size` bytes and ends after the
// last occurrence of `mark` in them, the occurrences looked for from the piece's start, each after
// the one before; without one it is cut at the size; a rest of at most the size is the last piece.
Pieces model(std::string_view input, size_t size, std::string_view mark) {
  Pieces pieces;
  size_t start = 0;
  while (start < input.size()) {
    if (input.size() - start <= size) {
      pieces.emplace_back(input.substr(start));
      break;
    }
    const std::string_view window = input.substr(start, size);
    size_t end = size;
    for (size_t at = window.find(mark); at != std::string_view::npos; at = window.find(mark, at + mark.size())) {
      end = at + mark.size();
    }
    pieces.emplace_back(input.substr(start, end));
    start += end;
  }
  return pieces;
}

TEST(LineBytes, BreakStringEndsEachPieceAfterItsLastOccurrence) {
  std::string marks_across_blocks = testing::pattern_bytes(120000, 9);
  for (char& ch : marks_across_blocks) ch = static_cast<char>('b' + static_cast<unsigned char>(ch) % 20);
  for (size_t end : {23999, 24001, 24002, 47998, 48003, 71000, 95999}) marks_across_blocks.replace(end - 4, 4, "MARK");
  struct Case {
    const char* why;
    std::string input;
    std::string size;
    std::string at;    // as written
    std::string mark;  // decoded
  };
  const Case cases[] = {
      {"CR LF as the break: a CR at the piece's end is no break", testing::crlf_lines(600, 5), "100", "\\0d\\0a",
       "\r\n"},
      {"CR LF lines of one length across the blocks", lines(times(1500, 82), "\r\n"), "30000", "\\0d\\0a", "\r\n"},
      {"a mark across the ends of the blocks", marks_across_blocks, "30000", "MARK", "MARK"},
      {"a mark across the ends of the blocks, small pieces", marks_across_blocks, "5000", "MARK", "MARK"},
      {"a mark that overlaps itself: each after the one before", "xaaaaaxaaxaaa" + std::string(30, 'a') + "x", "5",
       "aa", "aa"},
      {"a break string with NUL", std::string("ab\0\ncd\0\nef\0gh\0\n", 16) + std::string(100, '\0'), "6", "\\00\\0a",
       std::string("\0\n", 2)},
      {"a break string longer than the size", lines(times(10, 5)), "3", "\\0a\\0a", "\n\n"},
      {"a long stretch without the break after one", "MARK" + std::string(60000, 'y') + "MARK" + std::string(10, 'z'),
       "100000", "MARK", "MARK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": -C " + c.size + " --at=" + c.at);
    const Pieces expected = model(c.input, static_cast<size_t>(std::stoull(c.size)), c.mark);
    for (const std::string& program : testing::compared_programs()) {
      SCOPED_TRACE(program);
      EXPECT_EQ(hewcut_pieces(program, c.input, {"-C", c.size, "--at=" + c.at}), expected);
    }
  }
}

// The dialog keeps its kinds of break: an answer 4, which only the options hand over, is refused
// as before and the question asked again.
TEST(LineBytes, DialogRefusesTheKindOfTheOptions) {
  const std::string input = lines(times(30, 10));
  TempDir dir;
  dir.write("BIG.TXT", input);
  const Outcome run = run_program(testing::program_path(), {"BIG.TXT", "/ans=s,25,y,\\0a,4,2,,n"}, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.output;
  const std::string menu = "Choose: ";
  const size_t first = run.output.find(menu + "4");
  ASSERT_NE(first, std::string::npos) << run.output;
  EXPECT_NE(run.output.find(menu + "2", first), std::string::npos) << run.output;
  // Kind 2 with 25 bytes: each piece carried on to the line end after its 25 bytes.
  EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 30));
}

}  // namespace
}  // namespace hewcut
