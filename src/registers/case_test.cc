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
using testing::field;
using testing::run_here;

TEST(Uppercase, ChangesOnlyAToZ) {
  FullMachine m;
  prepare(m, "Uppercase 1,2\n", {"abc-\xE9z{`", "mixed Case"});
  run_here(m);
  EXPECT_EQ(field(m, 1), "ABC-\xE9Z{`");
  EXPECT_EQ(field(m, 2), "MIXED CASE");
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
    FullMachine m;
    run_over(m, std::string(c.separators) + "TitleCase 1\n", {80}, {c.text});
    EXPECT_EQ(field(m, 1), c.expected) << c.separators << " on [" << c.text << "]";
  }
}

TEST(TitleCase, SeparatorsLastForTheProcess) {
  // The first run declares the separator and the second, the next input file's, uses it.
  FullMachine m;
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

}  // namespace
}  // namespace hewcut
