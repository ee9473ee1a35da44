/*
 * Runs a Cutter over inputs held in strings and compares the pieces, the failure and the header
 * sizes it tells with ones written out by hand. The builders plan_of, match_of and number_of make
 * a CutPlan; cut() feeds the input through a source that hands out limited reads, and collects a
 * piece from each next_piece call until kEnd. One plan and input are cut with several read sizes
 * and must come out the same, since a record, a quote or a matching line may be split between two
 * reads.
 */
#include "io/cutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace hewcut {
namespace {

using Way = CutPlan::Way;

// The first line of whole lines that holds `word`: what a pattern of that literal finds.
std::function<size_t(const uint8_t*, size_t, std::string*)> lines_holding(const std::string& word) {
  // The offset returned is that of the line's start and not of the word: for M in "a\nxM\n" it is
  // 2. The word is looked for in the line without its LF.
  return [word](const uint8_t* data, size_t size, std::string*) -> size_t {
    // A last line without LF ends at size, so that start becomes size + 1 and the loop stops.
    for (size_t start = 0; start < size;) {
      const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(data + start, '\n', size - start));
      const size_t end = lf == nullptr ? size : static_cast<size_t>(lf - data);
      const std::string line(reinterpret_cast<const char*>(data) + start, end - start);
      if (line.find(word) != std::string::npos) return start;
      start = end + 1;
    }
    // The largest size_t, which is npos: no line holds the word.
    return static_cast<size_t>(-1);
  };
}

// All that a run shows to its caller. An empty string in pieces is a piece that was begun and got
// no bytes, so that a needless piece is seen in a comparison.
struct Cut {
  std::vector<std::string> pieces;
  std::string failure;
  bool keeps_piece = false;
  std::vector<size_t> headers_told;  // before each piece after the first
};

// The pieces of `input`, read `step` bytes at a time (0: steps of random lengths).
Cut cut(const CutPlan& plan, const std::string& input, size_t step, unsigned seed = 1) {
  // One cutter serves the whole input, because it keeps what it has read but not yet written from
  // one next_piece call to the next.
  Cutter cutter(plan);
  std::mt19937 random(seed);
  size_t at = 0;
  auto source = [&](uint8_t* data, size_t size) -> size_t {
    // The generator is used only where step is 0, for 1 to 97 bytes a read; with a fixed seed a
    // failing run can be repeated.
    size_t n = step > 0 ? step : 1 + random() % 97;
    // Never more than the cutter's buffer takes or the input still has. Once at has reached the
    // input's end n is 0, which is how a Source tells the end.
    n = std::min({n, size, input.size() - at});
    std::memcpy(data, input.data() + at, n);
    at += n;
    return n;
  };
  Cut result;
  for (;;) {
    // The piece is added before the call, so that an input without bytes, or one that fails at
    // once, still gives one empty piece. The reference stays good during the call, as pieces grows
    // only in the next round.
    result.pieces.emplace_back();
    std::string& piece = result.pieces.back();
    const Cutter::Piece next = cutter.next_piece(
        source, [&](const uint8_t* data, size_t size) { piece.append(reinterpret_cast<const char*>(data), size); },
        [&](size_t header) { result.headers_told.push_back(header); });
    if (next == Cutter::Piece::kEnd) break;
  }
  // Asked for only after kEnd, when the cutter knows whether the input could be cut as asked.
  result.failure = cutter.failure();
  result.keeps_piece = cutter.failure_keeps_piece();
  return result;
}

// The number goes into both count and size, and the way decides which of them is read: count for
// kRecords and kMatch, size for kMostBytes and kToRecordEnd.
CutPlan plan_of(Way way, uint64_t count_or_size, bool csv = false, uint64_t header = 0) {
  CutPlan plan;
  plan.way = way;
  plan.count = count_or_size;
  plan.size = count_or_size;
  plan.csv = csv;
  plan.header = header;
  return plan;
}

// Here every is the plan's count, the matching lines to a piece. The pattern is only the text for
// messages; the lines are found by first_match.
CutPlan match_of(char kind, uint64_t every = 1, bool skip = false, uint64_t header = 0) {
  CutPlan plan = plan_of(Way::kMatch, every, false, header);
  plan.kind = kind;
  plan.skip = skip;
  plan.first_match = lines_holding("M");
  plan.pattern = "M";
  return plan;
}

// The size of 1 given here does not count: with pieces set, the size comes from the input's bytes
// less the header's, divided by pieces and rounded up.
CutPlan number_of(uint64_t pieces, const std::string& input, bool csv, uint64_t header) {
  CutPlan plan = plan_of(Way::kToRecordEnd, 1, csv, header);
  plan.pieces = pieces;
  plan.input_size = static_cast<int64_t>(input.size());
  return plan;
}

// The pieces are those expected in full, header and empty ones included.
struct Case {
  const char* reason;
  CutPlan plan;
  std::string input;
  std::vector<std::string> pieces;
};

// Every row is cut from reads of one byte, of a few, of random lengths and of the whole at once:
// the pieces may not depend on where the reads end.
TEST(Cutter, PiecesEndWhereTheWaySaysWhereverTheReadsEnd) {
  // Named because number_of needs its length too: 10 bytes less the header's 2 leave 8 for the
  // rows, so that 2 pieces get 4 bytes each, "111\n" and "222\n".
  const std::string kCsvNumber = "h\n111\n222\n";
  const Case kCases[] = {
      {"lines: N to a piece, and no empty piece after a last LF", plan_of(Way::kRecords, 2), "a\nb\nc\nd\n",
       {"a\nb\n", "c\nd\n"}},
      {"lines: a last line without LF is a line", plan_of(Way::kRecords, 1), "a\nb", {"a\n", "b"}},
      {"lines: an empty input gives its one empty piece", plan_of(Way::kRecords, 1), "", {""}},
      {"csv: an LF in a quoted field ends no record", plan_of(Way::kRecords, 1, true), "a,\"x\ny\"\nb\nc\n",
       {"a,\"x\ny\"\n", "b\n", "c\n"}},
      {"csv: a doubled quote is a quote inside the field, which goes on", plan_of(Way::kRecords, 1, true),
       "\"x\"\"\ny\"\nz\n", {"\"x\"\"\ny\"\n", "z\n"}},
      {"csv: CR LF rows keep their CR, also inside a field", plan_of(Way::kRecords, 1, true), "a,\"1\r\n2\"\r\nb\r\n",
       {"a,\"1\r\n2\"\r\n", "b\r\n"}},
      {"csv: a field quoted whole, then another row", plan_of(Way::kRecords, 2, true), "\"\"\n\"a\nb\",\"\"\"\"\nc\n",
       {"\"\"\n\"a\nb\",\"\"\"\"\n", "c\n"}},
      {"header: on top of every piece, the rows counted without it", plan_of(Way::kRecords, 2, false, 1),
       "h\n1\n2\n3\n", {"h\n1\n2\n", "h\n3\n"}},
      {"header: a CSV header record that holds an LF", plan_of(Way::kRecords, 1, true, 1), "\"h\n1\",h2\n1\n2\n",
       {"\"h\n1\",h2\n1\n", "\"h\n1\",h2\n2\n"}},
      {"header: an input of fewer records is its header alone", plan_of(Way::kRecords, 1, false, 3), "h\n1", {"h\n1"}},
      {"header: an empty input", plan_of(Way::kRecords, 1, false, 1), "", {""}},
      {"most bytes: whole lines, a longer one cut at the size, a rest that fits", plan_of(Way::kMostBytes, 4),
       "ab\ncd\nefghij\nk", {"ab\n", "cd\n", "efgh", "ij\nk"}},
      {"most bytes: lines that fill the piece exactly", plan_of(Way::kMostBytes, 4), "a\nb\nc\nd\n", {"a\nb\n", "c\nd\n"}},
      {"most bytes, csv: a record longer than the size is a piece of its own", plan_of(Way::kMostBytes, 4, true),
       "\"a\nbcd\"\nx\ny\n", {"\"a\nbcd\"\n", "x\ny\n"}},
      {"most bytes, csv: the bytes after the last record end go to the next piece", plan_of(Way::kMostBytes, 6, true),
       "a\n\"b\nc\"\n", {"a\n", "\"b\nc\"\n"}},
      {"most bytes: the size counts the header", plan_of(Way::kMostBytes, 6, false, 1), "h\n12\n34\n5\n",
       {"h\n12\n", "h\n34\n", "h\n5\n"}},
      {"to a record end: carried on to the LF, or none more after one", plan_of(Way::kToRecordEnd, 3),
       "abcd\nef\ngh\n", {"abcd\n", "ef\n", "gh\n"}},
      {"to a record end, csv: over an LF in quotes", plan_of(Way::kToRecordEnd, 2, true), "\"a\nb\"\nc\n",
       {"\"a\nb\"\n", "c\n"}},
      {"-n l/N with a header: the rows divided", number_of(2, kCsvNumber, false, 1), kCsvNumber,
       {"h\n111\n", "h\n222\n"}},
      {"match start: a piece before the first, then one at each", match_of('1'), "a\nM1\nb\nM2\nM3\n",
       {"a\n", "M1\nb\n", "M2\n", "M3\n"}},
      {"match start: on the first line no empty piece before it", match_of('1'), "M1\na\n", {"M1\na\n"}},
      {"match start: N matching lines to a piece", match_of('1', 2), "a\nM1\nb\nM2\nM3\nc\nM4\n",
       {"a\n", "M1\nb\nM2\n", "M3\nc\nM4\n"}},
      {"match start, skip: the lines before the first go", match_of('1', 1, true), "a\nM1\nb\nM2\n", {"M1\nb\n", "M2\n"}},
      {"match start: a last line without LF", match_of('1'), "a\nMx", {"a\n", "Mx"}},
      {"match start: none matches", match_of('1'), "a\nb", {"a\nb"}},
      {"match end: the line ends its piece, and no empty piece after", match_of('2'), "a\nM1\nb\nM2\n",
       {"a\nM1\n", "b\nM2\n"}},
      {"match end: N to a piece", match_of('2', 2), "M1\nM2\nM3\na\n", {"M1\nM2\n", "M3\na\n"}},
      {"match drop: the lines go, and no empty piece between two", match_of('3'), "a\nM1\nb\nM2\nM3\nc",
       {"a\n", "b\n", "c"}},
      {"match drop: matching lines at the start and the end", match_of('3'), "M0\na\nM1\n", {"a\n"}},
      {"match: the header is not looked through", match_of('1', 1, false, 1), "hM\nM1\na\nM2\n",
       {"hM\nM1\na\n", "hM\nM2\n"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reason);
    // Reads of one byte part every CR from its LF and every doubled quote. A step of 0 takes
    // random lengths, and kReadSize gives these short inputs whole in one read.
    for (const size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{0}, Cutter::kReadSize}) {
      SCOPED_TRACE("reads of " + std::to_string(step));
      const Cut result = cut(c.plan, c.input, step);
      EXPECT_EQ(result.pieces, c.pieces);
      EXPECT_EQ(result.failure, "");
    }
  }
}

// Lines longer than a read, and pieces of many: the random reads of the table, over a large input.
TEST(Cutter, LongLinesAcrossTheReadsOfTheInput) {
  std::string input;
  std::vector<std::string> expected(1);
  for (int i = 0; i < 40; ++i) {
    // Line i has 40000 * i + 2 bytes, so that those from 27 on (1080002 bytes) are longer than
    // kReadSize, 1048576. The filling is of small letters and cannot match M by chance.
    std::string line = (i % 7 == 3 ? "M" : "x") + std::string(static_cast<size_t>(i) * 40000, static_cast<char>('a' + i % 26)) + "\n";
    if (i % 7 == 3) expected.emplace_back();
    expected.back() += line;
    input += line;
  }
  for (const unsigned seed : {1u, 2u}) {
    Cut result = cut(match_of('1'), input, 0, seed);
    EXPECT_EQ(result.pieces, expected);
    result = cut(match_of('1'), input, Cutter::kReadSize);
    EXPECT_EQ(result.pieces, expected);
  }
}

TEST(Cutter, TellsTheHeaderBeforeEachPieceAfterTheFirst) {
  // The header "head\n" is 5 bytes. Three rows make three pieces but only two calls, as the first
  // piece gets the header as part of the input.
  const Cut result = cut(plan_of(Way::kRecords, 1, false, 1), "head\n1\n2\n3\n", 2);
  EXPECT_EQ(result.pieces.size(), 3u);
  EXPECT_EQ(result.headers_told, (std::vector<size_t>{5, 5}));
}

// What cannot be cut as asked is said, and whether the piece made stays.
TEST(Cutter, SaysWhyAnInputCannotBeCutAsAsked) {
  // The quote of the first row stands at offset 4 and the message says byte 5: it counts from one.
  // Where keeps_piece is false, the one empty piece expected shows that nothing was written before
  // the failure.
  const struct {
    const char* reason;
    CutPlan plan;
    std::string input;
    std::string failure;
    bool keeps_piece;
    std::vector<std::string> pieces;
  } kCases[] = {
      {"a quoted field open at the end: every byte is in the pieces", plan_of(Way::kRecords, 1, true), "a\nb,\"c\nd\n",
       "a quoted field is still open at the end of the input (its quote is byte 5)", true, {"a\n", "b,\"c\nd\n"}},
      {"a header that leaves no room for a row", plan_of(Way::kMostBytes, 5, false, 1), "head\n1\n",
       "its header of 5 bytes leaves no room for a row in pieces of at most 5 bytes", false, {""}},
      {"no line for --skip", match_of('1', 1, true), "a\nb\n", "no line matches M, from which --skip keeps the input", false,
       {""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    // Small reads also check that the quote's place is counted over the whole input and not within
    // a read.
    for (const size_t step : {size_t{1}, size_t{0}}) {
      const Cut result = cut(c.plan, c.input, step);
      EXPECT_EQ(result.failure, c.failure);
      EXPECT_EQ(result.keeps_piece, c.keeps_piece);
      EXPECT_EQ(result.pieces, c.pieces);
    }
  }
}

}  // namespace
}  // namespace hewcut
