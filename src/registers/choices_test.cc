#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "tests/field_fixtures.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using field_tests::run_over;
using testing::assemble;
using testing::run_to_end_here;
using testing::statement_error;

// Prints the label reached: 1 and 2 print their number, falling through prints "next".
constexpr const char kBranchTail[] =
    "Print \"next\\0\nStop\n"
    "1: Print \"1\\0\nStop\n"
    "2: Print \"2\\0\nStop\n"
    "64: Print \"64\\0\nStop\n";
TEST(BranchOnChoice, JumpsToTheLabelOfTheMatchingChoice) {
  struct Case {
    const char* statements;
    const char* text;
    const char* printed;
  } cases[] = {
      {"SetChoices Y,N\nBranchOnChoice 1,@1@2\n", "N", "2"},
      {"SetChoices Y,N\nBranchOnChoice 1,@1@2\n", "Yes", "1"},
      {"SetChoices Y,N\nBranchOnChoice 1,@1@2\n", "y", "next"},
      {"SetChoices Y,N\nBranchOnChoice 1,@1@2\n", "", "next"},
      {"SetChoices Y,N,Q\nSetChoices N\nBranchOnChoice 1,@1@2\n", "Y", "next"},  // replaced list
      {"SetChoices Y,N\nSetChoices\nBranchOnChoice 1,@1@2\n", "Y", "next"},      // empty list
      // A label byte is never taken for a marker: label 64 is the byte '@'.
      {"SetChoices Y,N\nBranchOnChoice 1,@64@2\n", "N", "2"},
      {"SetChoices Y,N\nBranchOnChoice 1,@64@2\n", "Y", "64"},
      // Fewer markers than choices: the choice without one cannot branch, and the scan stops
      // at the statement's end (the '@' in the next statement is not taken for a marker).
      {"SetChoices Y,N\nBranchOnChoice 1,@1\nPrint \"@\\x02\\0\n", "N", "@\x02next"},
      {"SetChoices {40},N\nBranchOnChoice 1,@1@2\n", "@", "1"},
  };
  for (const Case& c : cases) {
    FullMachine m;
    std::string output = run_over(m, std::string(c.statements) + kBranchTail, {80}, {c.text});
    EXPECT_EQ(output, c.printed) << c.statements << " on [" << c.text << "]";
  }
}

TEST(SetChoices, HoldsAtMost255Choices) {
  std::string list;
  const std::string bytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t i = 0; i < 255; ++i) list += std::string(i ? "," : "") + bytes[i % bytes.size()];
  FullMachine m;
  run_over(m, "SetChoices " + list + "\n", {80}, {});
  EXPECT_EQ(m.choice_list[0], 'A');
  EXPECT_EQ(m.choice_list[254], bytes[254 % bytes.size()]);
  EXPECT_EQ(m.choice_list[255], 0);

  FullMachine more;
  assemble(more, "SetChoices " + list + ",x\n");
  testing::Outcome out = run_to_end_here(more);
  testing::expect_statement_error(out, "Too many choices", Op::SetChoices, list + ",x]");
}

}  // namespace
}  // namespace hewcut
