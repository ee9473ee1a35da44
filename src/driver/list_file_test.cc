#include "driver/list_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace hewcut {
namespace {

// The line pieces of a text that the reader is handed whole, in one read.
std::vector<std::string> lines_of(const std::string& text) {
  ListLineReader reader(
      [&text, done = false](uint8_t* data, size_t size) mutable -> int64_t {
        if (done) return 0;
        done = true;
        EXPECT_GE(size, text.size()) << "the text must fit one block";
        std::memcpy(data, text.data(), text.size());
        return static_cast<int64_t>(text.size());
      },
      text.size() + 1);
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(&line) == ListLineReader::Next::kLine) lines.push_back(line);
  return lines;
}

TEST(ListFileTest, SplitsLinesKeepingTheirEndsAndCutsLongLines) {
  EXPECT_EQ(lines_of("A\r\nB\n\nC"), (std::vector<std::string>{"A\r\n", "B\n", "\n", "C"}));
  EXPECT_TRUE(lines_of("").empty());
  // A line of 130 bytes and its line end is read as 127 bytes, then the rest.
  std::string long_line(130, 'x');
  std::vector<std::string> pieces = lines_of(long_line + "\r\nNEXT\r\n");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], std::string(127, 'x'));
  EXPECT_EQ(pieces[1], "xxx\r\n");
  EXPECT_EQ(pieces[2], "NEXT\r\n");
}

// A source that hands out `text` in reads of the given sizes (in turn), and fails instead of
// the read at `fail_at` bytes when that is set.
ListLineReader::Source chunked(const std::string& text, std::vector<size_t> sizes, size_t fail_at = std::string::npos) {
  return [text, sizes, fail_at, at = size_t{0}, turn = size_t{0}](uint8_t* data, size_t size) mutable -> int64_t {
    if (at == fail_at) return -1;
    size_t n = std::min({size, sizes[turn++ % sizes.size()], text.size() - at, fail_at - at});
    std::memcpy(data, text.data() + at, n);
    at += n;
    return static_cast<int64_t>(n);
  };
}

std::vector<std::string> read_all(ListLineReader& reader) {
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(&line) == ListLineReader::Next::kLine) lines.push_back(line);
  return lines;
}

TEST(ListFileTest, ReadingInBlocksGivesTheSameLinePieces) {
  // Line ends and cut points that fall on, before and after the edges of blocks and reads.
  std::string text = "A\r\nB\n\n" + std::string(300, 'x') + "\r\n" + std::string(254, 'y') + "\nBIG      TXT\r\n";
  for (size_t i = 0; i < 40; ++i) text += std::string(i * 7 % 150, static_cast<char>('a' + i % 26)) + "\n";
  text += "NOEND";
  const std::vector<std::string> whole = lines_of(text);
  const struct {
    const char* reason;
    size_t block;
    std::vector<size_t> reads;
  } kWays[] = {
      {"one byte at a time", 1, {1}},
      {"blocks as long as a piece", kListLineLimit, {kListLineLimit}},
      {"blocks one longer than a piece", kListLineLimit + 1, {kListLineLimit + 1}},
      {"short reads of varying size from a large block", 4096, {3, 200, 1, 127, 64}},
      {"the whole text in one read", 64 * 1024, {64 * 1024}},
  };
  for (const auto& way : kWays) {
    ListLineReader reader(chunked(text, way.reads), way.block);
    EXPECT_EQ(read_all(reader), whole) << way.reason;
    std::string line = "stale";
    EXPECT_EQ(reader.next(&line), ListLineReader::Next::kEnd) << way.reason;
    EXPECT_TRUE(line.empty()) << way.reason;
  }
  ListLineReader empty(chunked("", {10}));
  std::string line;
  EXPECT_EQ(empty.next(&line), ListLineReader::Next::kEnd) << "an empty list has no lines";
}

TEST(ListFileTest, AFailedReadEndsTheReadingAndDropsThePieceBeingRead) {
  const std::string text = "FIRST    TXT\r\nSECOND   TXT\r\nTHIRD    TXT\r\n";
  ListLineReader reader(chunked(text, {5}, 20), 5);
  std::string line;
  ASSERT_EQ(reader.next(&line), ListLineReader::Next::kLine);
  EXPECT_EQ(line, "FIRST    TXT\r\n");
  EXPECT_EQ(reader.next(&line), ListLineReader::Next::kFailed);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(reader.next(&line), ListLineReader::Next::kFailed) << "a read after the failure";
}

TEST(ListFileTest, BuildsNamesFromTheEntriesOfADirectoryListing) {
  const std::pair<const char*, std::optional<std::string>> kLines[] = {
      // The lines of a listing: header and summary begin with a space, . and .. with a dot.
      {" Volume in drive C has no label\r\n", std::nullopt},
      {" Directory of C:\\DATA\r\n", std::nullopt},
      {"\r\n", std::nullopt},
      {".            <DIR>     12-01-94   9:15a\r\n", std::nullopt},
      {"..           <DIR>     12-01-94   9:15a\r\n", std::nullopt},
      {"BIG      TXT   1234567 12-01-94   9:15a\r\n", "BIG.TXT"},
      {"README          1024 12-01-94   9:15a\r\n", "README."},
      {"SUBDIR       <DIR>     12-01-94   9:15a\r\n", "SUBDIR."},
      {"        5 file(s)   1234567 bytes\r\n", std::nullopt},
      // Other first bytes: a control character, a byte above 0x7E, punctuation, a digit.
      {"\tBIG      TXT\r\n", std::nullopt},
      {"\x80" "BIG     TXT\r\n", std::nullopt},
      {"_UNDER   LOG\r\n", "_UNDER.LOG"},
      {"1994     DAT\r\n", "1994.DAT"},
      // Name or extension up to the line's end: the line-end bytes stay out of the name.
      {"BIG      TXT\r\n", "BIG.TXT"},
      {"BIG      TXT", "BIG.TXT"},
      {"BIG\r\n", "BIG."},
      // Shorter than ten bytes: no extension, even where bytes follow the name.
      {"BIG X\n", "BIG."},
      {"ABCDEFGHI\n", "ABCDEFGHI."},
      {"ABCDEFGHIJ\n", "ABCDEFGHIJ.J"},
      // Each part holds at most 19 bytes.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "ABCDEFGHIJKLMNOPQRS.JKLMNOPQRSTUVWXYZ"},
  };
  for (const auto& [line, name] : kLines) EXPECT_EQ(list_entry_name(line), name) << line;
}

}  // namespace
}  // namespace hewcut
