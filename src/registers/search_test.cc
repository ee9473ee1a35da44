#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "tests/field_fixtures.h"
#include "registers/fields.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using field_tests::expect_failure;
using field_tests::prepare;
using testing::assemble;
using testing::run_here;
using testing::run_to_end_here;
using testing::set_field;
using testing::statement_error;

TEST(Find, GivesThePositionFromTheStartOfTheField) {
  struct FindCase {
    const char* statement;
    std::vector<std::string> texts;
    int32_t expected;
    int32_t c5 = 0;
  } cases[] = {
      {"Find 1,\".\\0,6", {"READ.ME"}, 5},
      {"Find 1,\".\\0,6", {"README"}, 0},
      {"Find 1,\".\\0,6", {"a.b.c"}, 2},
      {"Find (3)1,\".\\0,6", {"a.b.c"}, 4},
      {"Find (4)1,\".\\0,6", {"a.b.c"}, 4},
      {"Find (5)1,\".\\0,6", {"a.b.c"}, 0},
      {"Find (#5)1,\",\\0,6", {"s,10000,n"}, 8, 3},
      {"Find 1,\"\\0,6", {"abcdef"}, 7},         // an empty pattern is found at the terminator
      {"Find (3)1,\"\\0,6", {"abcdef"}, 7},
      {"Find 1,2,6", {"xxabcab", "ab"}, 3},      // the pattern from a field
      {"Find (4)1,2,6", {"xxabcab", "ab"}, 6},   // the last place it can start
      {"Find 1,2,6", {"aaab", "aab"}, 2},        // a false start does not hide the match
      {"Find 1,2,6", {"abcab", "abd"}, 0},
      {"Find 1,2,6", {"ab", "abc"}, 0},          // a pattern longer than the text
      {"Find 1,\"B\\0,6", {"abc"}, 0},           // case-sensitive
      {"Find (0)1,\"a\\0,6", {"abc"}, 0},        // a start below 1 names no text
      {"Find (9)1,\"\\0,6", {"abc"}, 0},         // nor one past the terminator
  };
  for (const FindCase& c : cases) {
    FullMachine m;
    prepare(m, std::string(c.statement) + "\n", c.texts);
    m.counters[4] = c.c5;
    m.counters[5] = -1;
    run_here(m);
    EXPECT_EQ(testing::counter(m, 6), c.expected) << c.statement << " in [" << c.texts[0] << "]";
  }
}

TEST(Find, SearchesABlockOnlyUpToItsFirstNul) {
  // A block read from a file fills the field; its text, and so the search, ends at a 0 byte.
  FullMachine m;
  assemble(m, "Find 1,2,6\nFind 1,3,7\n");
  testing::lay_out_fields(m, {24000, 80, 80});
  uint8_t* block = field_data(m, 0);
  std::memset(block, 'x', 24000);
  std::memcpy(block + 23990, "BREAK", 5);
  std::memcpy(block + 10000, "BRE", 3);  // a false start
  block[23996] = 0;
  std::memcpy(block + 23997, "END", 3);  // storage after the text, up to the guard byte
  set_field(m, 2, "BREAK");
  set_field(m, 3, "END");
  run_here(m);
  EXPECT_EQ(testing::counter(m, 6), 23991);
  EXPECT_EQ(testing::counter(m, 7), 0);
}

TEST(Find, RequiresACommaBeforeTheCounter) {
  expect_failure("Find 1,\".\\0;6", {}, statement_error("Need comma between arguments", Op::Find, "1,\"."));
  expect_failure("Find 1,2)6", {}, statement_error("Need comma between arguments", Op::Find, "1,2)6]"));
}

// Counter 6 as FindBlock or FindLastBlock (`statement`) leaves it with `block` in field 1's raw
// storage, `pattern` in field 2's and counter 5 holding `c5`.
int32_t found_in_block(const char* statement, const std::string& block, const std::string& pattern, int32_t c5 = 0) {
  FullMachine m;
  prepare(m, std::string(statement) + "\n", {});
  std::memcpy(field_data(m, 0), block.data(), block.size());
  std::memcpy(field_data(m, 1), pattern.data(), pattern.size());
  m.counters[4] = c5;
  m.counters[5] = -1;
  run_here(m);
  return testing::counter(m, 6);
}

// FindBlock over raw storage: field 1 holds "ab\0cd\0ef" and field 2 the pattern's bytes, the
// lengths (n) given as written or from counter 5.
TEST(FindBlock, SearchesTheCountedBytesNulIncluded) {
  const std::string block("ab\0cd\0ef", 8);
  struct FindBlockCase {
    const char* why;
    const char* statement;
    std::string pattern;
    int32_t expected;
    int32_t c5 = 0;
  } cases[] = {
      {"past a NUL byte", "FindBlock (8)1,(2)2,6", "cd", 4},
      {"the last place it can start", "FindBlock (8)1,(2)2,6", "ef", 7},
      {"not beyond the count", "FindBlock (7)1,(2)2,6", "ef", 0},
      {"the count from a counter", "FindBlock (#5)1,(2)2,6", "ef", 7, 8},
      {"a pattern that holds NUL", "FindBlock (8)1,(3)2,6", std::string("d\0e", 3), 5},
      {"only the pattern's counted bytes", "FindBlock (8)1,(1)2,6", "cx", 4},
      {"a false start does not hide the match", "FindBlock (8)1,(2)2,6", std::string("\0e", 2), 6},
      {"an empty pattern is found nowhere", "FindBlock (8)1,(0)2,6", "", 0},
      {"a pattern longer than the block", "FindBlock (2)1,(3)2,6", "abx", 0},
      {"an empty block", "FindBlock (0)1,(1)2,6", "a", 0},
  };
  for (const FindBlockCase& c : cases) {
    EXPECT_EQ(found_in_block(c.statement, block, c.pattern, c.c5), c.expected) << c.why << ": " << c.statement;
  }
}

// FindLastBlock over "xaaaxab\0ab": the last of the occurrences found one after another.
TEST(FindLastBlock, GivesTheLastOccurrenceFoundOneAfterAnother) {
  const std::string block("xaaaxab\0ab", 10);
  const struct {
    const char* why;
    const char* statement;
    std::string pattern;
    int32_t expected;
  } cases[] = {
      {"the last of two", "FindLastBlock (10)1,(2)2,6", "ab", 9},
      {"not beyond the count", "FindLastBlock (9)1,(2)2,6", "ab", 6},
      {"one byte", "FindLastBlock (10)1,(1)2,6", "a", 9},
      {"a pattern that holds NUL", "FindLastBlock (10)1,(2)2,6", std::string("b\0", 2), 7},
      {"one that overlaps itself: the one after the first, not the last that starts", "FindLastBlock (10)1,(2)2,6",
       "aa", 2},
      {"false starts nearer the end", "FindLastBlock (10)1,(2)2,6", "ax", 4},
      {"none", "FindLastBlock (10)1,(2)2,6", "ba", 0},
      {"an empty pattern is found nowhere", "FindLastBlock (10)1,(0)2,6", "", 0},
      {"an empty block", "FindLastBlock (0)1,(1)2,6", "a", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found_in_block(c.statement, block, c.pattern), c.expected) << c.why << ": " << c.statement;
  }
}

TEST(FindBlock, RefusesLengthsOutsideTheFieldAndMissingParentheses) {
  // Fields 1 and 2 hold 80 bytes, field 4 holds 3; counter 5 is -1.
  const struct {
    const char* arguments;
    const char* description;
  } cases[] = {
      {"(81)1,(2)2,6", "Length outside the field"},
      {"(#5)1,(2)2,6", "Length outside the field"},
      {"(8)1,(4)4,6", "Length outside the field"},
      {"1,(2)2,6", "Need a length in parentheses"},
      {"(8)1;(2)2,6", "Need comma between arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    expect_failure(std::string("FindBlock ") + c.arguments, {},
                   statement_error(c.description, Op::FindBlock, std::string(c.arguments) + "]"), -1);
  }
}

// CopyBlock carries NUL bytes with their count: field 2 := n bytes of "ab\0cd\0ef" and a NUL.
TEST(CopyBlock, CopiesTheCountedBytesAndEndsThem) {
  const std::string block("ab\0cd\0ef", 8);
  const struct {
    const char* statement;
    std::string expected;  // field 2's first 9 bytes afterwards
  } cases[] = {
      {"CopyBlock (8)1,2", block + '\0'},
      {"CopyBlock (4)1,2", std::string("ab\0c\0zzzz", 9)},
      {"CopyBlock (0)1,2", std::string("\0zzzzzzzz", 9)},
  };
  for (const auto& c : cases) {
    FullMachine m;
    prepare(m, std::string(c.statement) + "\n", {});
    std::memcpy(field_data(m, 0), block.data(), block.size());
    std::memset(field_data(m, 1), 'z', 80);
    run_here(m);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field_data(m, 1)), 9), c.expected) << c.statement;
  }
  // Field 4 holds 3: the whole of it, then its guard byte.
  FullMachine m;
  prepare(m, "CopyBlock (3)1,4\n", {});
  std::memcpy(field_data(m, 0), "x\0y", 3);
  run_here(m);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field_data(m, 3)), 4), std::string("x\0y\0", 4));
  expect_failure("CopyBlock (4)1,4", {}, statement_error("Length outside the field", Op::CopyBlock, "(4)1,4]"));
  expect_failure("CopyBlock (81)1,2", {}, statement_error("Length outside the field", Op::CopyBlock, "(81)1,2]"));
}

TEST(FindNonBlank, GivesThePositionFromTheStartOfTheField) {
  struct Case {
    const char* statement;
    const char* text;
    int32_t expected;
  } cases[] = {
      {"FindNonBlank 1,6", "   abc", 4},  {"FindNonBlank (5)1,6", "   abc", 5},
      {"FindNonBlank 1,6", "    ", 0},    {"FindNonBlank 1,6", "", 0},
      {"FindNonBlank 1,6", "\t\n\r x", 5}, {"FindNonBlank (#5)1,6", "ab  c", 5},  // counter 5 holds 3
      {"FindNonBlank (7)1,6", "abc", 0},  // past the terminator
      {"FindNonBlank (0)1,6", "abc", 0},
  };
  for (const Case& c : cases) {
    FullMachine m;
    assemble(m, std::string(c.statement) + "\n");
    testing::lay_out_fields(m, {80});
    set_field(m, 1, c.text);
    m.counters[4] = 3;
    m.counters[5] = -1;
    run_here(m);
    EXPECT_EQ(testing::counter(m, 6), c.expected) << c.statement << " on [" << c.text << "]";
  }
  FullMachine m;
  assemble(m, "FindNonBlank 1;6\n");
  testing::lay_out_fields(m, {80});
  testing::Outcome out = run_to_end_here(m);
  testing::expect_statement_error(out, "Need comma between arguments", Op::FindNonBlank, "1;6]");
}

}  // namespace
}  // namespace hewcut
