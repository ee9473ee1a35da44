#include "platform/piece_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace hewcut::platform {
namespace {

// Numbers and their digits, both ways, at the edges of each width and each widening range.
TEST(PieceNames, NumbersAndTheirDigits) {
  struct Case {
    const char* why;
    PieceNumbering numbering;
    uint32_t number;
    std::optional<std::string> digits;
  };
  const Case cases[] = {
      {"three digits, zeros in front", {3, false}, 7, "007"},
      {"three digits hold 999", {3, false}, 999, "999"},
      {"and not 1000", {3, false}, 1000, std::nullopt},
      {"four digits", {4, false}, 1000, "1000"},
      {"one digit holds 9", {1, false}, 9, "9"},
      {"and not 10", {1, false}, 10, std::nullopt},
      {"eighteen digits", {18, false}, 2147483647, "000000002147483647"},
      {"no piece 0", {3, false}, 0, std::nullopt},
      {"widening: 899 as at width 3", {3, true}, 899, "899"},
      {"widening: piece 900 starts the second range", {3, true}, 900, "90000"},
      {"widening: the second range's last", {3, true}, 9899, "98999"},
      {"widening: the third range's first", {3, true}, 9900, "9900000"},
      {"widening: the third range's last", {3, true}, 99899, "9989999"},
      {"widening: the fourth range's first", {3, true}, 99900, "999000000"},
      {"widening: the largest piece", {3, true}, 2147483647, "99999991147483747"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(piece_digits(c.numbering, c.number), c.digits);
    if (c.digits) {
      EXPECT_EQ(piece_number(*c.digits, c.numbering.width), c.number);
    }
  }
}

// Every widening name sorts after the names of all lower numbers and before those of higher
// ones, byte by byte; across each range's edge, and at widths beside it.
TEST(PieceNames, WideningNamesSortInPieceOrder) {
  for (uint32_t edge : {1u, 900u, 9900u, 99900u, 999900u}) {
    for (uint32_t n = edge > 20 ? edge - 20 : 1; n < edge + 20; ++n) {
      const std::string here = "P." + *piece_digits({3, true}, n);
      const std::string next = "P." + *piece_digits({3, true}, n + 1);
      EXPECT_LT(here, next) << n;
    }
  }
}

// Digits read back in the family of a width: that width, and at width 3 widening names too;
// nothing for a text of another form.
TEST(PieceNames, DigitsOfAnotherFormAreNoNumber) {
  struct Case {
    const char* why;
    const char* digits;
    int width;
    std::optional<uint32_t> number;
  };
  const Case cases[] = {
      {"three digits of 9 at width 3: piece 950 as three digits spell it", "950", 3, 950},
      {"a widening name at width 3", "90050", 3, 950},
      {"a widening name is no four-digit number", "90050", 4, std::nullopt},
      {"four digits at width 3", "1000", 3, std::nullopt},
      {"leading nines that do not match the length", "99000", 3, std::nullopt},
      {"a range's first digit is never 9 after its nines", "9999999", 3, std::nullopt},
      {"zero names no piece", "000", 3, std::nullopt},
      {"another character", "0a1", 3, std::nullopt},
      {"above the largest piece", "2147483648", 10, std::nullopt},
      {"the empty text", "", 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(piece_number(c.digits, c.width), c.number);
  }
  EXPECT_EQ(width_for_count(1), 3);
  EXPECT_EQ(width_for_count(999), 3);
  EXPECT_EQ(width_for_count(1000), 4);
  EXPECT_EQ(width_for_count(2147483647), 10);
}

// A name splits at the digits it ends in, within its last component, after something else.
TEST(PieceNames, ANameSplitsAtItsDigits) {
  struct Case {
    const char* name;
    std::optional<std::string> stem;
    std::string digits;
  };
  const Case cases[] = {
      {"BIG.001", "BIG.", "001"},         {"out/log.90000", "out/log.", "90000"}, {"v1.0/BIG.017", "v1.0/BIG.", "017"},
      {"BIG001", "BIG", "001"},           {"BIG.TXT", std::nullopt, ""},          {"dir/0001", std::nullopt, ""},
      {"2024/", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PieceNameParts> parts = split_piece_name(c.name);
    ASSERT_EQ(parts.has_value(), c.stem.has_value());
    if (!parts) continue;
    EXPECT_EQ(parts->stem, *c.stem);
    EXPECT_EQ(parts->digits, c.digits);
  }
}

}  // namespace
}  // namespace hewcut::platform
