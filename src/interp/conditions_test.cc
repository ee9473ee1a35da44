#include <gtest/gtest.h>

#include <string>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::assemble;
using testing::statement_error;
using testing::run_here;
using testing::run_to_end_here;
using testing::set_field;

// Fields 1 to 3 hold the texts given; the conditional under test jumps to a statement that
// prints T, otherwise the next statement prints F.
std::string outcome(const std::string& conditional, const std::string& f1, const std::string& f2 = "",
                    const std::string& f3 = "", int32_t c1 = 0, int32_t c2 = 0) {
  FullMachine m;
  assemble(m, conditional + ",@1\nPrint \"F\\0\nStop\n1: Print \"T\\0\n");
  testing::lay_out_fields(m, {80, 80, 80});
  set_field(m, 1, f1);
  set_field(m, 2, f2);
  set_field(m, 3, f3);
  m.counters[0] = c1;
  m.counters[1] = c2;
  return run_here(m);
}

TEST(IfBlank, BlankMeansEmptyOrSpacesOnly) {
  struct Case {
    const char* statement;
    const char* text;
    const char* expected;
  } cases[] = {
      {"IfBlank 1", "", "T"},     {"IfBlank 1", "   ", "T"},  {"IfBlank 1", "\t", "F"},
      {"IfBlank 1", " x ", "F"},  {"IfBlank ^1", "   ", "F"}, {"IfBlank ^1", "\t", "T"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.statement, c.text), c.expected) << c.statement << " on '" << c.text << "'";
}

TEST(IfString, OperatorsCompareBytesAsUnsigned) {
  struct Case {
    std::string statement;
    std::string left;
    const char* expected;
  } cases[] = {
      {"IfString 1=\"S\\0", "S", "T"},
      {"IfString 1=\"S\\0", "s", "F"},
      {"IfString 1=\"S\\0", "SS", "F"},
      {"IfString 1^=\"S\\0", "SS", "T"},
      {"IfString 1<\"ABC\\0", "AB", "T"},     // a proper prefix sorts first
      {"IfString 1>\"ABC\\0", "AB", "F"},
      {"IfString 1>\"A\\0", "\xE9", "T"},     // bytes above 0x7F sort after ASCII
      {"IfString 1<\"\xE9\\0", "z", "T"},
      {"IfString 1$\"/\\0", "/ans=", "T"},
      {"IfString 1$\"ans\\0", "/ans=", "F"},
      {"IfString 1%\"ans\\0", "/ans=", "T"},
      {"IfString 1%\"zz\\0", "/ans=", "F"},
      {"IfString 1$\"\\0", "", "T"},          // an empty right begins only an empty left
      {"IfString 1$\"\\0", "x", "F"},
      {"IfString 1%\"\\0", "x", "T"},         // ... and occurs in every left
      {"IfString (3)1=\"CDE\\0", "ABCDE", "T"},
      {"IfString (6)1=\"\\0", "ABCDE", "T"},  // one past the end: the empty text
      {"IfString (9)1=\"\\0", "ABCDE", "T"},  // further out: still the empty text, nothing read outside
      {"IfString 1=2", "same", "F"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.statement, c.left, "other"), c.expected) << c.statement << " on '" << c.left << "'";
  EXPECT_EQ(outcome("IfString 1=2", "same", "same"), "T");
}

TEST(IfCounter, ComparesSigned32BitValues) {
  struct Case {
    std::string statement;
    int32_t c1;
    int32_t c2;
    const char* expected;
  } cases[] = {
      {"IfCounter 1<\"-1\\0", 0, 0, "F"},
      {"IfCounter 1>\"-1\\0", 0, 0, "T"},
      {"IfCounter 1=\"  -12abc\\0", -12, 0, "T"},
      {"IfCounter 1=\"\\0", 0, 0, "T"},
      {"IfCounter 1^<2", 5, 5, "T"},
      {"IfCounter 1<2", INT32_MIN, INT32_MAX, "T"},
      {"IfCounter 1025=\"7\\0", 0, 0, "T"},  // the scratch counter compares the number with itself
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.statement, "", "", "", c.c1, c.c2), c.expected) << c.statement;
}

TEST(IfCounter, QuotedNumberIsLeftInTheScratchCounter) {
  FullMachine m;
  assemble(m, "IfCounter 1<\"-1\\0,@1\n1: Stop\n");
  run_here(m);
  EXPECT_EQ(m.counters[kScratchCounter], -1);
}

TEST(Conditions, TermsCombineLeftToRightWithoutPrecedence) {
  // t1 | t2 & t3 with t1 true, t2 and t3 false is (t1 | t2) & t3: false.
  EXPECT_EQ(outcome("IfBlank 1|2&3", "", "x", "x"), "F");
  // t1 & t2 | t3 with t1 false, t3 true is (t1 & t2) | t3: true.
  EXPECT_EQ(outcome("IfBlank 1&2|3", "x", "", ""), "T");
  EXPECT_EQ(outcome("IfString 1^=\"S\\0&1^=\"M\\0&1^=\"L\\0", "M"), "F");
  EXPECT_EQ(outcome("IfString 1^=\"S\\0&1^=\"M\\0&1^=\"L\\0", "X"), "T");
}

TEST(Conditions, EveryTermIsEvaluatedEvenWhenTheResultIsDecided) {
  FullMachine m;
  // The first term already decides; the second still writes the scratch counter, and a
  // third with a bad operator still fails.
  assemble(m, "IfCounter 1=\"0\\0|1=\"42\\0,@1\n1: Stop\n");
  run_here(m);
  EXPECT_EQ(m.counters[kScratchCounter], 42);

  FullMachine n;
  assemble(n, "IfCounter 1=\"0\\0|1!\"1\\0,@1\n1: Stop\n");
  testing::Outcome out = run_to_end_here(n);
  testing::expect_statement_error(out, "Invalid counter comparison operator", Op::IfCounter, "1=\"0");
}

TEST(Conditions, FalseConditionSkipsTheWholeEmbeddedAction) {
  FullMachine m;
  // The action's quoted texts hold NULs; what follows each is a separator that is skipped.
  assemble(m,
           "IfCounter 1=\"1\\0,{AF}\"one\\0,\"two\\0,\"three\\0\n"
           "Print \"next\\0\n");
  EXPECT_EQ(run_here(m), "next");
}

TEST(Conditions, TrueConditionRunsTheEmbeddedCommandNext) {
  FullMachine m;
  assemble(m,
           "IfCounter 1=\"0\\0,{AF}\"one\\0,\"two\\0\n"
           "Print \"next\\0\n");
  EXPECT_EQ(run_here(m), "onetwonext");
}

TEST(Conditions, NestedConditionalAction) {
  // The first-piece rule of the match loop: IfString with an IfCounter whose action is an
  // Increment.
  for (auto [choice, before, after] : {std::tuple{"1", 3, 4}, std::tuple{"2", 3, 3}, std::tuple{"1", 1, 1}}) {
    FullMachine m;
    assemble(m, "IfString 1^=\"2\\0,{9E}61>\"1\\0,{9C}61\nStop\n");
    testing::lay_out_fields(m, {80});
    set_field(m, 1, choice);
    m.counters[60] = before;
    run_here(m);
    EXPECT_EQ(m.counters[60], after) << choice << " " << before;
  }
}

TEST(Conditions, MalformedStatementsReportTheirErrors) {
  testing::expect_statement_errors({
      {"IfBlank 1", "Invalid logical operand", Op::IfBlank, "1]"},  // no action at all
      {"IfBlank 1;@1", "Invalid logical operand", Op::IfBlank, "1;@\x01]"},
      {"IfString 1#\"x\\0,@1", "Invalid string comparison operator", Op::IfString, "1#\"x"},
      {"IfCounter 1#2,@1", "Invalid counter comparison operator", Op::IfCounter, "1#2,@\x01]"},
  }, [](const std::string& statement) {
    FullMachine m;
    assemble(m, statement + "\n1: Stop\n");
    testing::lay_out_fields(m, {80});
    return run_to_end_here(m);
  });
}

}  // namespace
}  // namespace hewcut
