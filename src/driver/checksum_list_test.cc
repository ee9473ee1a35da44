/*
 * Checks the text side of checksum lists: digest lines and the unfinished mark are written,
 * compared with the exact expected text and read back, and lines of other forms must be refused.
 * The list's name is worked out from a piece's name in the same way, from strings alone, so the
 * tests here touch no file. Writer and reader are tested as a pair, so a change to one form needs
 * both sides and the expected lines changed together.
 */
#include "driver/checksum_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/sha256.h"

namespace hewcut {
namespace {

// Passes the size along with the data, so a zero byte inside the text would be hashed like any
// other.
platform::Digest digest_of(const std::string& text) {
  platform::Sha256 sum;
  sum.update(text.data(), text.size());
  return sum.finish();
}

// The digest is the library's SHA-256 (the known value of "abc"), and a context starts afresh
// after each digest.
TEST(ChecksumList, DigestsAreSha256) {
  platform::Sha256 sum;
  // "abc" arrives in two updates, so the digest must not depend on how the bytes are divided among
  // calls.
  sum.update("ab", 2);
  sum.update("c", 1);
  EXPECT_EQ(platform::hex(sum.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Nothing was added since the first finish, so this is the SHA-256 of no bytes, not that of
  // "abc" again.
  EXPECT_EQ(platform::hex(sum.finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Lines as sha256sum -c reads them, and read back: names with a backslash or a line end are
// escaped after a backslash at the line's start.
TEST(ChecksumList, LinesAreWrittenAndReadAsSha256sumDoes) {
  struct Case {
    const char* why;
    std::string name;
    std::string line_after_digest;  // what follows the 64 digits
    bool escaped;
  };
  // In the last case the name is four characters (a, carriage return, backslash, b) and its
  // written form is six, because each of the two middle ones becomes a pair.
  const Case cases[] = {
      {"a plain name", "BIG.001", "  BIG.001\n", false},
      {"blanks and other bytes stay as they are", "my file \xe9.txt", "  my file \xe9.txt\n", false},
      {"a line feed", "a\nb", "  a\\nb\n", true},
      {"a carriage return and a backslash", "a\r\\b", "  a\\r\\\\b\n", true},
  };
  const platform::Digest digest = digest_of("x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string line = checksum_line(digest, c.name);
    EXPECT_EQ(line, (c.escaped ? "\\" : "") + platform::hex(digest) + c.line_after_digest);
    // The reader takes a line without its line feed, so the last character is cut off.
    const std::optional<ChecksumEntry> back = parse_checksum_line(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, c.name);
    EXPECT_EQ(back->digest, digest);
  }
}

// The reader accepts slightly more than checksum_line writes, namely the " *" separator and
// upper-case digits.
TEST(ChecksumList, LinesOfAnotherFormAreRefused) {
  const std::string hex = platform::hex(digest_of("x"));
  struct Case {
    const char* why;
    std::string line;
    bool read;
  };
  // The "g" case replaces the first digit and so keeps the length at 64, which leaves the bad
  // digit as the only ground for refusal; the short digest has 63 good ones.
  const Case cases[] = {
      {"the binary mark is read too", hex + " *BIG.001", true},
      {"upper-case digits are read too", std::string(64, 'A') + "  BIG.001", true},
      {"one blank", hex + " BIG.001", false},
      {"no name", hex + "  ", false},
      {"a short digest", hex.substr(1) + "  BIG.001", false},
      {"a digit that is no hex digit", "g" + hex.substr(1) + "  BIG.001", false},
      {"an escape of another kind", "\\" + hex + "  a\\tb", false},
      {"an empty line", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(parse_checksum_line(c.line).has_value(), c.read);
  }
}

// The mark of an unfinished split reads back as it was written, whatever the input's name, and
// a line that only looks like one is no mark.
TEST(ChecksumList, TheUnfinishedMarkReadsBackAsWritten) {
  struct Case {
    const char* why;
    const char* input;
    int64_t size;
    int64_t changed;
    const char* line;
  };
  // The fraction has six digits: 5000007 microseconds are 5 seconds and 7 microseconds, hence
  // 5.000007. In the third case the name itself contains a size and a time, and the reader must
  // take the last pair (7 and 8), leaving the earlier one in the name.
  const Case cases[] = {
      {"a plain name", "BIG.TXT", 40000000, 1766651234123456,
       "# unfinished split of BIG.TXT (40000000 bytes, changed at 1766651234.123456)\n"},
      {"microseconds below a tenth of a second keep their zeros", "a.log", 0, 5000007,
       "# unfinished split of a.log (0 bytes, changed at 5.000007)\n"},
      {"a name with parentheses and the mark's own words", "x (1 bytes, changed at 2.000000).txt", 7, 8,
       "# unfinished split of x (1 bytes, changed at 2.000000).txt (7 bytes, changed at 0.000008)\n"},
      {"a backslash and a line feed are escaped", "a\\b\nc", 1, 2,
       "# unfinished split of a\\\\b\\nc (1 bytes, changed at 0.000002)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string line = c.line;
    EXPECT_EQ(unfinished_line(UnfinishedMark{c.input, c.size, c.changed}), line);
    // The temporary string lasts until the end of this statement, and the mark read back owns its
    // name, so it can be used below.
    const std::optional<UnfinishedMark> back = parse_unfinished_line(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->input, c.input);
    EXPECT_EQ(back->size, c.size);
    EXPECT_EQ(back->changed_microseconds, c.changed);
  }
  // Refused in turn: no size or time, a fraction shorter than six digits, an empty name, a
  // negative size, a blank after the closing parenthesis, another comment, and a mark without its
  // opening words.
  for (const char* line : {"# unfinished split of BIG.TXT", "# unfinished split of BIG.TXT (12 bytes, changed at 3.5)",
                           "# unfinished split of  (12 bytes, changed at 3.000005)",
                           "# unfinished split of BIG.TXT (-1 bytes, changed at 3.000005)",
                           "# unfinished split of BIG.TXT (12 bytes, changed at 3.000005) ",
                           "# a comment of another program", "BIG.TXT (12 bytes, changed at 3.000005)"}) {
    EXPECT_FALSE(parse_unfinished_line(line).has_value()) << line;
  }
}

// Only the digits at the very end give way: BIG.017 loses 017, while the 1.0 of its directory
// stays.
TEST(ChecksumList, TheListIsNamedAfterThePieces) {
  EXPECT_EQ(checksum_list_name("BIG.001"), "BIG.SHA256");
  EXPECT_EQ(checksum_list_name("v1.0/BIG.017"), "v1.0/BIG.SHA256");
  EXPECT_EQ(checksum_list_name("Q:REPORT.999"), "Q:REPORT.SHA256");
  EXPECT_EQ(checksum_list_name("BIG.TXT"), std::nullopt);
  EXPECT_EQ(checksum_list_name("dir/01"), std::nullopt) << "the digits must be the file's own";
}

}  // namespace
}  // namespace hewcut
