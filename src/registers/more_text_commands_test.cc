#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/machine.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::assemble;
using testing::field;
using testing::statement_error;
using testing::run_here;
using testing::run_to_end_here;
using testing::set_field;

// Runs `script` over fields of the given capacities holding `texts`; returns what it printed.
std::string run_over(Machine& m, const std::string& script, std::initializer_list<uint16_t> capacities,
                     const std::vector<std::string>& texts) {
  assemble(m, script);
  testing::lay_out_fields(m, capacities);
  for (size_t i = 0; i < texts.size(); ++i) set_field(m, static_cast<int>(i + 1), texts[i]);
  return run_here(m);
}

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
    Machine m;
    // Field 2 lies right after field 1: filling may not reach into it.
    run_over(m, std::string("SetPadChar *\n") + c.command + " 1\n", {c.capacity, 10}, {c.text, "next"});
    EXPECT_EQ(field(m, 1), c.expected) << c.command << " on [" << c.text << "] in " << c.capacity;
    EXPECT_EQ(field(m, 2), "next") << c.command << " on [" << c.text << "] in " << c.capacity;
  }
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
    Machine m;
    run_over(m, std::string(c.command) + " 1\n", {80}, {c.text});
    EXPECT_EQ(field(m, 1), c.expected) << c.command << " on [" << c.text << "]";
  }
  // Each field of a list.
  Machine m;
  run_over(m, "TrimLeft 1,2\n", {80, 80, 80}, {"  a", " b", " c"});
  EXPECT_EQ(field(m, 1) + field(m, 2) + field(m, 3), "ab c");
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
    Machine m;
    assemble(m, std::string(c.statement) + "\n");
    testing::lay_out_fields(m, {80});
    set_field(m, 1, c.text);
    m.counters[4] = 3;
    m.counters[5] = -1;
    run_here(m);
    EXPECT_EQ(testing::counter(m, 6), c.expected) << c.statement << " on [" << c.text << "]";
  }
  Machine m;
  assemble(m, "FindNonBlank 1;6\n");
  testing::lay_out_fields(m, {80});
  testing::Outcome out = run_to_end_here(m);
  testing::expect_statement_error(out, "Need comma between arguments", Op::FindNonBlank, "1;6]");
}

TEST(TitleCase, UsesTheKeptAndDroppedSeparators) {
  struct Case {
    const char* separators;  // statements run first
    const char* text;
    const char* expected;
  } cases[] = {
      {"AddKeptSeparators {20}\n", "HELLO WORLD", "Hello World"},
      {"AddDroppedSeparators {20}\n", "HELLO WORLD", "HelloWorld"},
      {"", "HELLO WORLD", "Hello world"},
      {"", "hELLO", "hello"},  // the first byte of a word is left as it is
      {"AddKeptSeparators -,.\nAddDroppedSeparators _\n", "JEAN-LUC_X.Y", "Jean-LucX.Y"},
      {"AddKeptSeparators {20}\nAddDroppedSeparators {20}\n", "A B", "A B"},  // kept wins
      {"AddDroppedSeparators {20}\n", "  AB  CD ", "AbCd"},
      {"AddKeptSeparators ]\n", "AB]CD", "Ab]Cd"},  // ']' can be listed
      {"AddKeptSeparators\nAddDroppedSeparators\n", "AB]CD", "Ab]cd"},  // empty lists add nothing
  };
  for (const Case& c : cases) {
    Machine m;
    run_over(m, std::string(c.separators) + "TitleCase 1\n", {80}, {c.text});
    EXPECT_EQ(field(m, 1), c.expected) << c.separators << " on [" << c.text << "]";
  }
}

TEST(TitleCase, SeparatorsLastForTheProcess) {
  // The first run declares the separator and the second, the next input file's, uses it.
  Machine m;
  run_over(m,
           "IfCounter 2=\"1\\0,@1\n"
           "AddKeptSeparators ,\n"
           "Increment 2\n"
           "Stop\n"
           "1: TitleCase 1\n",
           {80}, {"AB,CD"});
  EXPECT_EQ(field(m, 1), "AB,CD");
  run_here(m);
  EXPECT_EQ(field(m, 1), "Ab,Cd");
}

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
    Machine m;
    std::string output = run_over(m, std::string(c.statements) + kBranchTail, {80}, {c.text});
    EXPECT_EQ(output, c.printed) << c.statements << " on [" << c.text << "]";
  }
}

TEST(SetChoices, HoldsAtMost255Choices) {
  std::string list;
  const std::string bytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t i = 0; i < 255; ++i) list += std::string(i ? "," : "") + bytes[i % bytes.size()];
  Machine m;
  run_over(m, "SetChoices " + list + "\n", {80}, {});
  EXPECT_EQ(m.choice_list[0], 'A');
  EXPECT_EQ(m.choice_list[254], bytes[254 % bytes.size()]);
  EXPECT_EQ(m.choice_list[255], 0);

  Machine more;
  assemble(more, "SetChoices " + list + ",x\n");
  testing::Outcome out = run_to_end_here(more);
  testing::expect_statement_error(out, "Too many choices", Op::SetChoices, list + ",x]");
}

}  // namespace
}  // namespace hewcut
