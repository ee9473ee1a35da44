#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "tests/field_fixtures.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using field_tests::prepare;
using field_tests::run_over;
using testing::assemble;
using testing::field;
using testing::run_here;
using testing::set_field;

TEST(Justify, PadLeftPadRightAndCenterFillToTheCapacity) {
  struct Case {
    const char* command;
    uint16_t capacity;
    const char* text;
    const char* expected;
  } cases[] = {
      {"PadRight", 6, "ab", "ab****"},  {"Center", 6, "ab", "**ab**"},
      {"Center", 5, "ab", "*ab**"},     // the odd fill byte goes to the right
      {"Center", 4, "abc", "abc*"},     {"Center", 5, "abc", "*abc*"},
      {"PadRight", 3, "abc", "abc"},    {"Center", 3, "abc", "abc"},  // already full
      {"PadRight", 3, "", "***"},       {"Center", 3, "", "***"},
      {"PadRight", 0, "", ""},          {"Center", 0, "", ""},
      // PadLeft goes through the same filling: the text moves right, nothing past the field.
      {"PadLeft", 6, "ab", "****ab"},   {"PadLeft", 3, "abc", "abc"},   {"PadLeft", 0, "", ""},
  };
  for (const Case& c : cases) {
    FullMachine m;
    // Field 2 lies right after field 1: filling may not reach into it.
    run_over(m, std::string("SetPadChar *\n") + c.command + " 1\n", {c.capacity, 10}, {c.text, "next"});
    EXPECT_EQ(field(m, 1), c.expected) << c.command << " on [" << c.text << "] in " << c.capacity;
    EXPECT_EQ(field(m, 2), "next") << c.command << " on [" << c.text << "] in " << c.capacity;
  }
}

TEST(PadLeft, RightJustifiesWithThePadCharacter) {
  for (auto [text, expected] : {std::pair{"7", "007"}, std::pair{"123", "123"}, std::pair{"", "000"}}) {
    FullMachine m;
    prepare(m, "SetPadChar 0\nPadLeft 4\n", {"", "", "", text, "next"});
    run_here(m);
    EXPECT_EQ(field(m, 4), expected) << text;
    EXPECT_EQ(field(m, 5), "next") << text;
  }
  FullMachine m;
  assemble(m, "SetPadChar *\nPadLeft 1,2\n");
  testing::lay_out_fields(m, {5, 3});
  set_field(m, 1, "12");
  set_field(m, 2, "12");
  run_here(m);
  EXPECT_EQ(field(m, 1), "***12");
  EXPECT_EQ(field(m, 2), "*12");
}

TEST(Trim, RemovesWhiteSpaceOnTheLeftAndBlanksOnTheRight) {
  struct Case {
    const char* command;
    const char* text;
    const char* expected;
  } cases[] = {
      {"TrimLeft", "\t  x", "x"},
      {"TrimLeft", "\r\n\v\fx y ", "x y "},
      {"TrimLeft", " \t ", ""},
      {"TrimRight", "x  ", "x"},
      {"TrimRight", "x\t", "x\t"},  // only blanks are removed on the right
      {"TrimRight", " x \t ", " x \t"},
      {"TrimRight", "   ", ""},
      {"Squeeze", "  a   b  ", "a b"},
      {"Squeeze", "\t a  \t  b", "a \t b"},  // a tab is copied and ends a run of blanks
      {"Squeeze", "a b", "a b"},
      {"Squeeze", "    ", ""},
      {"Squeeze", "", ""},
  };
  for (const Case& c : cases) {
    FullMachine m;
    run_over(m, std::string(c.command) + " 1\n", {80}, {c.text});
    EXPECT_EQ(field(m, 1), c.expected) << c.command << " on [" << c.text << "]";
  }
  // Each field of a list.
  FullMachine m;
  run_over(m, "TrimLeft 1,2\n", {80, 80, 80}, {"  a", " b", " c"});
  EXPECT_EQ(field(m, 1) + field(m, 2) + field(m, 3), "ab c");
}

}  // namespace
}  // namespace hewcut
