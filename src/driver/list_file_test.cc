#include "driver/list_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hewcut {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  return split_list_lines({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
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
