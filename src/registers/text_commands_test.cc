#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp/machine.h"
#include "registers/fields.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::assemble;
using testing::field;
using testing::statement_error;
using testing::run_here;
using testing::run_to_end_here;
using testing::set_field;

// Fields 1 to 3 hold 80 characters, field 4 holds 3 and field 5 holds 80 (it lies right after
// field 4, so a write past field 4's storage shows in field 5).
void prepare(Machine& m, const std::string& script, const std::vector<std::string>& texts) {
  assemble(m, script);
  testing::lay_out_fields(m, {80, 80, 80, 3, 80});
  for (size_t i = 0; i < texts.size(); ++i) set_field(m, static_cast<int>(i + 1), texts[i]);
}

// The text of field 1 after `statement` ran over fields holding `texts`, counter 5 holding c5.
struct Case {
  const char* statement;
  std::vector<std::string> texts;
  const char* expected;  // field 1 afterwards
  int32_t c5 = 0;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Machine m;
    prepare(m, std::string(c.statement) + "\n", c.texts);
    m.counters[4] = c.c5;
    run_here(m);
    EXPECT_EQ(field(m, 1), c.expected) << c.statement << " on [" << c.texts[0] << "], counter 5 " << c.c5;
  }
}

void expect_failure(const std::string& statement, const std::vector<std::string>& texts, const std::string& expected,
                    int32_t c5 = 0) {
  Machine m;
  prepare(m, statement + "\n", texts);
  m.counters[4] = c5;
  testing::Outcome out = run_to_end_here(m);
  EXPECT_EQ(out.exit_status, 1) << statement;
  EXPECT_EQ(out.output, expected) << statement;
}

TEST(Append, AppendsAWindowOfTheSource) {
  run_cases({
      {"Append \".\\0,1", {"REPORT"}, "REPORT."},
      {"Append 2,1", {"BIG.", "007"}, "BIG.007"},
      {"Append (2,3)2,1", {"x", "abcdef"}, "xbcd"},
      {"Append (5,80)2,1", {"x", "abcdef"}, "xef"},           // the count runs out at the source's end
      {"Append (1,0)2,1", {"x", "abcdef"}, "x"},              // count 0 copies nothing
      {"Append (1,#5)2,1", {"x", "abcdef"}, "xabcdef", -1},   // a negative count sets no limit
      {"Append (7,5)2,1", {"x", "abcdef"}, "x"},              // from the terminator: nothing
      {"Append (8,5)2,1", {"x", "abcdef"}, "x"},              // past the text: nothing
      {"Append (0,5)2,1", {"x", "abcdef"}, "x"},              // below 1: nothing
      {"Append (#5,2)\"abcdef\\0,1", {"x"}, "xcd", 3},
      {"Append 1,1", {"ab"}, "abab"},                         // the text as it stood before
      {"Append (2,1)1,1", {"ab"}, "abb"},
  });
}

TEST(Append, OverlayWritesNoTerminator) {
  run_cases({
      {"Append \"XY\\0,(3)1", {"abcdef"}, "abXYef"},
      {"Append \"XYZ\\0,(5)1", {"abcdef"}, "abcdXYZ"},  // past the old end the new bytes are the text
      {"Append (1,0)\"XY\\0,(1)1", {"abcdef"}, "abcdef"},
      {"Append 1,(2)1", {"abc"}, "aabc"},               // the source is read before it is overwritten
  });
  // The drive letter becomes a drive prefix: the colon joins the stale bytes that
  // follow in storage, until PutCharCode of code 0 ends the text after it.
  Machine m;
  prepare(m, "Append \":\\0,(2)1\nGetLength 1,6\nPutCharCode 20,(3)1\n", {});
  std::memcpy(field_data(m, 0), "A\0BC\0", 6);
  run_here(m);
  EXPECT_EQ(testing::counter(m, 6), 4);  // A, the colon and the stale BC
  EXPECT_EQ(field(m, 1), "A:");
}

TEST(Append, RefusesWritesOutsideTheField) {
  const std::string too_long = "Text too long for field 4 (3 characters)";
  expect_failure("Append 2,4", {"", "ab", "", "xy"}, statement_error(too_long, Op::Append, "2,4]"));
  expect_failure("Append 2,(2)4", {"", "abc", "", "x"}, statement_error(too_long, Op::Append, "2,(2)4]"));
  expect_failure("Append 2,(0)4", {"", "a"}, statement_error("Position outside the field", Op::Append, "2,(0)4]"));
  expect_failure("Append 2,(5)4", {"", "a"}, statement_error("Position outside the field", Op::Append, "2,(5)4]"));
  expect_failure("Append \"x\\0;1", {}, statement_error("Need comma between fields", Op::Append, "\"x"));
  expect_failure("Append 2.1", {}, statement_error("Need comma between fields", Op::Append, "2.1]"));
  // Filling field 4 exactly is no error, and the next field stays as it was.
  Machine m;
  prepare(m, "Append 2,4\nAppend (1,0)2,(4)4\n", {"", "bc", "", "a", "next"});
  run_here(m);
  EXPECT_EQ(field(m, 4), "abc");
  EXPECT_EQ(field(m, 5), "next");
}

TEST(Copy, CopiesAWindowIntoTheDestination) {
  run_cases({
      {"Copy (1,4)2,1", {"old", "FILENAME.TXT"}, "FILE"},
      {"Copy 2,1", {"old", "FILENAME.TXT"}, "FILENAME.TXT"},
      {"Copy (10,80)2,1", {"old", "FILENAME.TXT"}, "TXT"},
      {"Copy (1,#5)2,1", {"old", "FILENAME.TXT"}, "old", -1},  // a negative count changes nothing
      {"Copy (1,0)2,1", {"old", "FILENAME.TXT"}, ""},
      {"Copy (13,5)2,1", {"old", "FILENAME.TXT"}, ""},         // start at length + 1
      {"Copy (20,5)2,1", {"old", "FILENAME.TXT"}, ""},         // past the text
      {"Copy (0,5)2,1", {"old", "FILENAME.TXT"}, ""},
      {"Copy (#5,80)1,1", {"ab12cd"}, "12cd", 3},              // shifting a field left in itself
      {"Copy (#5,1)1,1", {"ab12cd"}, "1", 3},
  });
}

TEST(Copy, RefusesMissingCommaAndOverlongText) {
  expect_failure("Copy 2;1", {}, statement_error("Need comma between fields", Op::Copy, "2;1]"));
  expect_failure("Copy 1,4", {"abcd"}, statement_error("Text too long for field 4 (3 characters)", Op::Copy, "1,4]"));
  // Three characters fit, and the field after it keeps its text.
  Machine m;
  prepare(m, "Copy (2,3)1,4\n", {"abcd", "", "", "", "next"});
  run_here(m);
  EXPECT_EQ(field(m, 4), "bcd");
  EXPECT_EQ(field(m, 5), "next");
}

TEST(Clear, EmptiesEachListedField) {
  Machine m;
  prepare(m, "Clear 1,3,#5\n", {"a", "b", "c", "d"});
  m.counters[4] = 4;
  run_here(m);
  EXPECT_EQ(field(m, 1), "");
  EXPECT_EQ(field(m, 2), "b");
  EXPECT_EQ(field(m, 3), "");
  EXPECT_EQ(field(m, 4), "");
}

TEST(SetText, TakesAnyByteBeforeTheQuote) {
  run_cases({
      {"SetText 1,\"\\r\\n\\0", {"old"}, "\r\n"},
      {"SetText 1=\"N\\0", {"old"}, "N"},
      {"SetText 1,\"\\0", {"old"}, ""},
  });
  expect_failure("SetText 1,N", {}, statement_error("String must begin with a quote", Op::SetText, "1,N]"));
  expect_failure("SetText 4,\"abcd\\0", {},
                 statement_error("Text too long for field 4 (3 characters)", Op::SetText, "4,\"abcd"));
}

TEST(Uppercase, ChangesOnlyAToZ) {
  Machine m;
  prepare(m, "Uppercase 1,2\n", {"abc-\xE9z{`", "mixed Case"});
  run_here(m);
  EXPECT_EQ(field(m, 1), "ABC-\xE9Z{`");
  EXPECT_EQ(field(m, 2), "MIXED CASE");
}

TEST(PadLeft, RightJustifiesWithThePadCharacter) {
  for (auto [text, expected] : {std::pair{"7", "007"}, std::pair{"123", "123"}, std::pair{"", "000"}}) {
    Machine m;
    prepare(m, "SetPadChar 0\nPadLeft 4\n", {"", "", "", text, "next"});
    run_here(m);
    EXPECT_EQ(field(m, 4), expected) << text;
    EXPECT_EQ(field(m, 5), "next") << text;
  }
  Machine m;
  assemble(m, "SetPadChar *\nPadLeft 1,2\n");
  testing::lay_out_fields(m, {5, 3});
  set_field(m, 1, "12");
  set_field(m, 2, "12");
  run_here(m);
  EXPECT_EQ(field(m, 1), "***12");
  EXPECT_EQ(field(m, 2), "*12");
}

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
    Machine m;
    prepare(m, std::string(c.statement) + "\n", c.texts);
    m.counters[4] = c.c5;
    m.counters[5] = -1;
    run_here(m);
    EXPECT_EQ(testing::counter(m, 6), c.expected) << c.statement << " in [" << c.texts[0] << "]";
  }
}

TEST(Find, SearchesABlockOnlyUpToItsFirstNul) {
  // A block read from a file fills the field; its text, and so the search, ends at a 0 byte.
  Machine m;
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
    Machine m;
    prepare(m, std::string(c.statement) + "\n", {});
    std::memcpy(field_data(m, 0), block.data(), block.size());
    std::memcpy(field_data(m, 1), c.pattern.data(), c.pattern.size());
    m.counters[4] = c.c5;
    m.counters[5] = -1;
    run_here(m);
    EXPECT_EQ(testing::counter(m, 6), c.expected) << c.why << ": " << c.statement;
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
    Machine m;
    prepare(m, std::string(c.statement) + "\n", {});
    std::memcpy(field_data(m, 0), block.data(), block.size());
    std::memset(field_data(m, 1), 'z', 80);
    run_here(m);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field_data(m, 1)), 9), c.expected) << c.statement;
  }
  // Field 4 holds 3: the whole of it, then its guard byte.
  Machine m;
  prepare(m, "CopyBlock (3)1,4\n", {});
  std::memcpy(field_data(m, 0), "x\0y", 3);
  run_here(m);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field_data(m, 3)), 4), std::string("x\0y\0", 4));
  expect_failure("CopyBlock (4)1,4", {}, statement_error("Length outside the field", Op::CopyBlock, "(4)1,4]"));
  expect_failure("CopyBlock (81)1,2", {}, statement_error("Length outside the field", Op::CopyBlock, "(81)1,2]"));
}

TEST(GetUserArgument, CopiesTheSlotOrEmptiesTheField) {
  Machine m;
  prepare(m, "GetUserArgument 1,1\nGetUserArgument 2,2\nGetUserArgument #5,3\nGetUserArgument 2,2\n",
          {"", "old", "old"});
  m.user_args[0] = "BIG.TXT";
  m.user_args[9] = "/ans=s,10000,n,,n";
  m.counters[4] = 10;
  run_here(m);
  EXPECT_EQ(field(m, 1), "BIG.TXT");
  EXPECT_EQ(field(m, 2), "");  // absent, and asked for twice
  EXPECT_EQ(field(m, 3), "/ans=s,10000,n,,n");
}

TEST(GetUserArgument, RefusesNumbersOutsideOneToTenAndOverlongArguments) {
  const std::string user_range = "User arguments only between 1 and 10";
  expect_failure("GetUserArgument 11,1", {}, statement_error(user_range, Op::GetUserArgument, "11,1]"));
  expect_failure("GetUserArgument 0,1", {}, statement_error(user_range, Op::GetUserArgument, "0,1]"));
  expect_failure("GetUserArgument #5,1", {}, statement_error(user_range, Op::GetUserArgument, "#5,1]"), -3);
  expect_failure("GetUserArgument 2000,1", {}, statement_error("Counter number too large", Op::GetUserArgument, "2000,1]"));
  expect_failure("GetUserArgument 1;1", {}, statement_error("Need comma between arguments", Op::GetUserArgument, "1;1]"));
  Machine m;
  prepare(m, "GetUserArgument 1,4\n", {});
  m.user_args[0] = "ABCD";
  testing::Outcome out = run_to_end_here(m);
  testing::expect_statement_error(out, "Text too long for field 4 (3 characters)", Op::GetUserArgument, "1,4]");
}

}  // namespace
}  // namespace hewcut
