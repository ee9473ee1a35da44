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
using field_tests::run_cases;
using testing::field;
using testing::run_here;
using testing::run_to_end_here;
using testing::statement_error;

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
  FullMachine m;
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
  FullMachine m;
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
  FullMachine m;
  prepare(m, "Copy (2,3)1,4\n", {"abcd", "", "", "", "next"});
  run_here(m);
  EXPECT_EQ(field(m, 4), "bcd");
  EXPECT_EQ(field(m, 5), "next");
}

TEST(Clear, EmptiesEachListedField) {
  FullMachine m;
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

TEST(GetUserArgument, CopiesTheSlotOrEmptiesTheField) {
  FullMachine m;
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
  FullMachine m;
  prepare(m, "GetUserArgument 1,4\n", {});
  m.user_args[0] = "ABCD";
  testing::Outcome out = run_to_end_here(m);
  testing::expect_statement_error(out, "Text too long for field 4 (3 characters)", Op::GetUserArgument, "1,4]");
}

}  // namespace
}  // namespace hewcut
