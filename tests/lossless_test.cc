// The pieces are the input: every way and kind of the options form, on binary inputs that hold
// every byte value, runs of NUL, CR, LF and Ctrl-Z, and break strings across the ends of the
// 24000-byte blocks, through hewcut and through hewcut-plain. Put together, the pieces must give
// the input byte for byte, or exactly the documented change of the way (tests/lossless_model.h);
// no empty piece may follow the input's end, and both programs must leave the same pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/piece_names.h"
#include "tests/harness.h"
#include "tests/lossless_model.h"
#include "tests/program_runs.h"

namespace hewcut {
namespace {

using testing::LosslessExpected;
using testing::LosslessWay;
using testing::TempDir;
using testing::Whole;

struct Input {
  const char* why;
  std::string bytes;
};

std::string repeated(std::string_view unit, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += unit;
  return s;
}

// Every byte value in turn, `rounds` times; without Ctrl-Z when `ctrl_z` is false, so that the
// line and record ways read it to its end.
std::string every_byte(size_t rounds, bool ctrl_z) {
  std::string s;
  for (size_t r = 0; r < rounds; ++r) {
    for (int b = 0; b < 256; ++b) {
      if (b != 0x1A || ctrl_z) s += static_cast<char>(b);
    }
  }
  return s;
}

// Letters with `mark` placed so that it ends `before` bytes ahead of each offset in `at`.
std::string marks_at(const std::vector<size_t>& at, size_t before, std::string_view mark, size_t size) {
  std::string s = testing::pattern_bytes(size, 5);
  for (char& c : s) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 20);
  for (size_t end : at) s.replace(end - before - mark.size(), mark.size(), mark);
  return s;
}

const std::vector<Input>& inputs() {
  static const std::vector<Input> all = [] {
    std::vector<Input> v;
    v.push_back({"an empty input", ""});
    v.push_back({"every byte value, Ctrl-Z included", every_byte(300, true)});
    v.push_back({"every byte value but Ctrl-Z", every_byte(300, false)});
    v.push_back({"random bytes", testing::pattern_bytes(70000, 11)});
    v.push_back({"runs of NUL around a mark and a line feed",
                 std::string(30000, '\0') + "MARK" + std::string(30000, '\0') + "\n" + std::string(100, '\0')});
    v.push_back({"runs of CR, LF, CR LF and NUL",
                 repeated(std::string_view("\r\r\r\n\n\n\r\n\0\0x", 11), 60) + repeated(std::string_view("\0\n", 2), 300) + std::string(30000, '\0')});
    v.push_back({"a mark across and at the ends of the blocks",
                 marks_at({23998, 24000, 24002, 47920, 47922, 48000}, 1, "MARK", 60000) + "\n"});
    v.push_back({"line ends at the ends of the blocks", marks_at({24000, 47920, 48000}, 0, "\r\n", 48000)});
    v.push_back({"NUL before every mark", repeated(std::string_view("\0xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxMARK", 45), 900)});
    v.push_back({"an input that ends with the mark and a line feed", repeated("abc\nMARK", 300) + "MARK\n"});
    v.push_back({"Ctrl-Z bytes at the end only", repeated("line\r\n", 300) + "\x1a\x1a"});
    return v;
  }();
  return all;
}

LosslessWay unchanged(std::vector<std::string> options) { return {std::move(options), Whole::kInput, "", false, 0, false}; }
LosslessWay dropping(std::vector<std::string> options, Whole whole, std::string mark) {
  return {std::move(options), whole, std::move(mark), false, 0, false};
}
LosslessWay lines(std::vector<std::string> options, bool seven_bit) {
  return {std::move(options), Whole::kLines, "", seven_bit, 0, false};
}
LosslessWay records(std::vector<std::string> options, size_t length, bool crlf, bool seven_bit) {
  return {std::move(options), Whole::kRecords, "", seven_bit, length, crlf};
}
LosslessWay csv(std::vector<std::string> options) {
  LosslessWay way = unchanged(std::move(options));
  way.csv = true;
  return way;
}
LosslessWay headed(std::vector<std::string> options, size_t header_lines, size_t most_bytes = 0) {
  LosslessWay way = unchanged(std::move(options));
  way.header_lines = header_lines;
  way.most_bytes = most_bytes;
  return way;
}

// Every way and kind, with sizes below, at and past the 24000-byte block, so that a cut falls
// inside a block, on its end and past it.
std::vector<LosslessWay> ways() {
  return {
      unchanged({"-b", "100"}),
      unchanged({"-b", "23999"}),
      unchanged({"-b", "24000"}),
      unchanged({"-b", "50000"}),
      unchanged({"-n", "3"}),
      unchanged({"-n", "l/4"}),
      unchanged({"-b", "1000", "--at=\\0a"}),
      unchanged({"-b", "1000", "--at=MARK", "--kind=start"}),
      dropping({"-b", "1000", "--at=\\0d\\0a", "--kind=drop"}, Whole::kDropped, "\r\n"),
      unchanged({"--at=MARK"}),
      unchanged({"--at=MARK", "--kind=start"}),
      unchanged({"--at=MARK", "--kind=start", "--every=3"}),
      unchanged({"--at=\\0a", "--every=2"}),
      unchanged({"--at=\\1a"}),
      unchanged({"--at=\\00\\0a", "--kind=start"}),
      unchanged({"-b", "1000", "--at=\\00\\0a"}),
      unchanged({"-C", "100"}),
      unchanged({"-C", "23999"}),
      unchanged({"-C", "24000"}),
      unchanged({"-C", "50000"}),
      unchanged({"-C", "1000", "--at=MARK"}),
      unchanged({"-C", "1000", "--at=\\0d\\0a"}),
      unchanged({"-C", "30000", "--at=\\00\\0a"}),
      unchanged({"-C", "4294967306"}),
      // Cut by hewcut itself: CSV records (the inputs' quotes pair up or leave one open at the
      // end), a header on top of every piece.
      csv({"-l", "3", "--csv"}),
      csv({"-C", "1000", "--csv"}),
      csv({"-C", "30000", "--csv"}),
      csv({"-n", "l/4", "--csv"}),
      csv({"-b", "24000", "--at=\\0a", "--csv"}),
      unchanged({"--match=MARK"}),
      unchanged({"--match=^MARK|\\x00$", "--kind=end", "--every=2"}),
      headed({"-l", "2", "--header"}, 1),
      headed({"-C", "25000", "--header=3"}, 3, 25000),
      headed({"-n", "l/3", "--header=2"}, 2),
      dropping({"--at=MARK", "--kind=drop"}, Whole::kDroppedAll, "MARK"),
      dropping({"--at=\\1a", "--kind=drop", "--every=2"}, Whole::kDroppedAll, "\x1a"),
      lines({"-l", "1"}, false),
      lines({"-l", "3"}, false),
      lines({"-l", "2", "--7bit"}, true),
      records({"-r", "10", "--every=100"}, 10, false, false),
      records({"-r", "7", "--every=500", "--crlf"}, 7, true, false),
      records({"-r", "3", "--every=1000", "--7bit"}, 3, false, true),
      // More than 999 pieces of the inputs of every byte value, four-digit names; the width asked
      // for.
      unchanged({"-b", "75"}),
      unchanged({"-C", "70"}),
      unchanged({"-b", "1000", "--digits=5"}),
      // Sizes and counts past the 32 bits of a counter: one piece each.
      unchanged({"-b", "4294967306"}),
      unchanged({"--at=MARK", "--every=4294967297"}),
      lines({"-l", "3000000000"}, false),
      records({"-r", "10", "--every=3000000000"}, 10, false, false),
  };
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// The pieces BIG.001, BIG.002, ... (or BIG.0001, ..., or past 899 BIG.90000, ...; `stem` for
// another prefix) in the order their names sort; any other file beside the input is a fault.
std::vector<std::string> pieces_of(const TempDir& dir, const std::string& stem = "BIG.") {
  std::vector<std::string> pieces;
  int width = 0;
  for (const std::string& name : dir.list()) {
    if (name == "BIG.DAT") continue;
    const std::string digits = name.rfind(stem, 0) == 0 ? name.substr(stem.size()) : "";
    if (width == 0) width = static_cast<int>(digits.size());
    EXPECT_EQ(platform::piece_number(digits, width), pieces.size() + 1) << name << ": a file that is no piece, or out of order";
    pieces.push_back(dir.read(name));
  }
  return pieces;
}

// Runs the way on the input through `program` and checks what its pieces make; returns the
// pieces, or none when the run could not be checked further.
std::vector<std::string> check_run(const std::string& program, const LosslessWay& way, const Input& input,
                                   const std::vector<std::string>& env = {}) {
  const std::string what = program.substr(program.rfind('/') + 1) + " " + joined(way.options) + " on " + input.why;
  const LosslessExpected expected = testing::lossless_expected(way, input.bytes);
  TempDir dir;
  dir.write("BIG.DAT", input.bytes);
  std::vector<std::string> args = way.options;
  args.push_back("BIG.DAT");
  const testing::Outcome run = testing::run_program(program, args, dir.path(), {}, env);
  EXPECT_EQ(dir.read("BIG.DAT"), input.bytes) << what << ": the input changed";
  if (run.exit_status != expected.status) {
    ADD_FAILURE() << what << " ends with status " << run.exit_status << ", not " << expected.status << ":\n"
                  << testing::ending(run.output);
    return {};
  }
  const std::vector<std::string> pieces = pieces_of(dir);
  if (pieces.empty()) {
    // A run that fails before its first piece leaves none.
    if (expected.status != 0 && expected.whole.empty()) return {};
    ADD_FAILURE() << what << " left no piece";
    return {};
  }
  if (way.whole == Whole::kDropped) {
    EXPECT_TRUE(testing::dropped_matches(pieces, way.mark, input.bytes))
        << what << ": the pieces joined by the break string are not the input";
    return pieces;
  }
  std::vector<std::string> rows = pieces;
  if (way.header_lines > 0) {
    const std::string header = testing::header_of(input.bytes, way.header_lines);
    for (size_t i = 1; i < rows.size(); ++i) {
      if (rows[i].rfind(header, 0) != 0) {
        ADD_FAILURE() << what << ": piece " << i + 1 << " does not begin with the header";
        return pieces;
      }
      rows[i].erase(0, header.size());
    }
  }
  const std::string all = testing::concatenated(rows);
  if (all != expected.whole) {
    const auto first = std::mismatch(all.begin(), all.end(), expected.whole.begin(), expected.whole.end());
    ADD_FAILURE() << what << ": the pieces make " << all.size() << " bytes where " << expected.whole.size()
                  << " are due; they differ first at byte " << (first.first - all.begin());
  }
  // Exactly the pieces: none is left empty after the input's end (the match way's kind 3 may
  // leave one between two occurrences).
  if (expected.status == 0 && way.whole != Whole::kDroppedAll && pieces.size() > 1) {
    EXPECT_FALSE(pieces.back().empty()) << what << ": an empty piece " << pieces.size() << " at the end";
  }
  return pieces;
}

// Whether the way counts more lines, records or occurrences to a piece than a piece counts
// (4294967295): a file smaller than 4 GiB takes that as its whole, a stream of unknown size cannot.
bool counts_past_32_bits(const LosslessWay& way) {
  for (const std::string& option : way.options) {
    const size_t equals = option.find('=');
    if (option.rfind("--every=", 0) == 0 && std::stoull(option.substr(equals + 1)) > 4294967295ull) return true;
  }
  return false;
}

// The same way over the input as it comes down a pipe (standard input): the pieces x.001, ...
// of those the file gave. None for -n, which a stream's unknown size cannot give, nor for a
// count past a piece's, which it refuses.
std::optional<std::vector<std::string>> stream_run(const LosslessWay& way, const Input& input,
                                                   const std::vector<std::string>& env = {}) {
  if (std::find(way.options.begin(), way.options.end(), "-n") != way.options.end()) return std::nullopt;
  TempDir dir;
  std::vector<std::string> args = way.options;
  args.push_back("-");
  const testing::Outcome run = testing::run_program(testing::program_path(), args, dir.path(), input.bytes, env);
  const std::string what = joined(way.options) + " - on " + input.why;
  if (counts_past_32_bits(way)) {
    EXPECT_EQ(run.exit_status, 1) << what;
    EXPECT_NE(run.errors.find("no piece of this input counts more than 4294967295"), std::string::npos) << what;
    EXPECT_TRUE(dir.list().empty()) << what;
    return std::nullopt;
  }
  EXPECT_EQ(run.exit_status, testing::lossless_expected(way, input.bytes).status)
      << what << ":\n" << testing::ending(run.errors);
  return pieces_of(dir, "x.");
}

TEST(Lossless, EveryWayGivesTheInputBack) {
  const std::vector<std::string> programs = testing::compared_programs();
  for (const LosslessWay& way : ways()) {
    for (const Input& input : inputs()) {
      std::vector<std::vector<std::string>> left;
      for (const std::string& program : programs) left.push_back(check_run(program, way, input));
      if (left.size() == 2) {
        EXPECT_TRUE(left[0] == left[1]) << "hewcut and hewcut-plain left different pieces: " << joined(way.options)
                                        << " on " << input.why;
      }
      if (const std::optional<std::vector<std::string>> streamed = stream_run(way, input)) {
        EXPECT_TRUE(*streamed == left[0]) << "standard input gave other pieces than the file: " << joined(way.options)
                                          << " on " << input.why;
      }
    }
  }
}

// Pieces long enough that threads copy them ahead (and a stream's spliced into them): every
// way whose pieces are spans of the input, over inputs of every byte value and of lines of many
// lengths, with one thread and with eight. The pieces are the input, the same with both, and the
// same from standard input.
TEST(Lossless, PiecesMadeAheadGiveTheInputBack) {
  const std::string crlf = testing::crlf_lines(90000, 13);
  std::string varied = crlf;
  varied.erase(std::remove(varied.begin(), varied.end(), '\r'), varied.end());
  // The same lines, every 6000th from the 6000th starting with MARK: the match way's pieces of
  // many lengths, guessed by the marker and passed over by blocks.
  std::string marked;
  size_t line = 0;
  for (size_t at = 0; at < varied.size(); ++line) {
    const size_t end = varied.find('\n', at) + 1;
    if (line > 0 && line % 6000 == 0) marked += "MARK";
    marked.append(varied, at, end - at);
    at = end;
  }
  const std::vector<Input> large = {
      {"every byte value, Ctrl-Z included, 3.6 MB", every_byte(14000, true)},
      {"lines of many lengths, 4 MB", varied},
      {"CR LF lines of many lengths, 4 MB", crlf},
      {"lines of many lengths, a marker every 6000 lines", marked},
  };
  const std::vector<LosslessWay> ahead = {
      unchanged({"-b", "300000"}),
      unchanged({"-b", "300001"}),
      unchanged({"-n", "7"}),
      unchanged({"-b", "300000", "--at=\\0a"}),
      unchanged({"--at=\\0a", "--every=6000"}),
      unchanged({"--at=MARK", "--kind=start"}),
      unchanged({"--at=MARK", "--every=2"}),
      unchanged({"-C", "300000"}),
      lines({"-l", "6000"}, false),
      records({"-r", "100", "--every=3000"}, 100, false, false),
  };
  for (const LosslessWay& way : ahead) {
    for (const Input& input : large) {
      const std::vector<std::string> one = check_run(testing::program_path(), way, input, {"HEWCUT_JOBS=1"});
      const std::vector<std::string> eight = check_run(testing::program_path(), way, input, {"HEWCUT_JOBS=8"});
      EXPECT_TRUE(one == eight) << "one thread and eight left different pieces: " << joined(way.options) << " on "
                                << input.why;
      if (const std::optional<std::vector<std::string>> streamed = stream_run(way, input, {"HEWCUT_JOBS=8"})) {
        EXPECT_TRUE(*streamed == one) << "standard input gave other pieces than the file: " << joined(way.options)
                                      << " on " << input.why;
      }
    }
  }
}

}  // namespace
}  // namespace hewcut
