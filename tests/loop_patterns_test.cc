// The generator of the fused loops' patterns (tools/loop_patterns.cc): a pattern file it cannot
// read as intended is refused with its line and what is wrong, and nothing is written; a good
// one gives each statement's bytes with its holes marked.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"
#include "tests/test_support.h"

namespace hewcut {
namespace {

using testing::Outcome;
using testing::TempDir;

// HEWCUT_BINARY_DIR has to be defined as a string literal, since it is joined to the name by
// placing the two literals side by side.
const std::string kGenerator = HEWCUT_BINARY_DIR "/hewcut-loop-patterns";

// Runs the generator on loops.hws in the directory, with out.h there as its output. The shell is
// needed for 2>&1, which brings error messages into run.output, where the tests look for them. The
// single quotes keep paths with blanks whole, but a path must not itself hold a single quote.
Outcome generate(const TempDir& dir) {
  return testing::run_program("/bin/sh",
                              {"-c", "'" + kGenerator + "' '" + dir.file("loops.hws") + "' '" + dir.file("out.h") +
                                         "' 2>&1"},
                              dir.path());
}

TEST(LoopPatterns, RefusesWhatItCannotReadAsMeant) {
  const std::string head = "%loop a\n%counters c\n%labels top\n";
  struct Row {
    const char* why;
    std::string text;
    int line;
    const char* message;
  } rows[] = {
      {"a hole inside a quoted text", head + "{$top}: Print \"n{$c}\\0\n", 4,
       "quoted text without its ending \\0 (a hole cannot stand inside a quoted text)"},
      {"a hole not declared", head + "{$top}: Increment {$d}\n", 4, "hole {$d} is not declared in loop a"},
      {"a counter hole after '@'", head + "{$top}: Goto @{$c}\n", 4, "hole {$c}: only a label hole may follow '@'"},
      {"a label hole where a number goes", head + "{$top}: Increment {$top}\n", 4,
       "hole {$top}: a label hole must follow '@'"},
      {"a digit after a number hole: where the number ends is not known", head + "{$top}: Increment {$c}0\n", 4,
       "a digit right after the number hole {$c}"},
      {"a loop that no label begins", head + "     Increment {$c}\n", 4,
       "the first statement of a loop must carry a label hole"},
      {"a label of its own", head + "{$top}: Increment {$c}\n5:   Goto @{$top}\n", 5, "labels in a pattern are holes"},
      {"a mend's mark", head + "{$top}: Increment {$c}\n+    Goto @{$top}\n", 5,
       "a pattern statement cannot be marked '+'"},
      {"holes declared after the statements", head + "{$top}: Increment {$c}\n%fields f\n", 5,
       "holes are declared before the loop's statements"},
  };
  for (const Row& row : rows) {
    // A fresh directory for each row, so that an out.h found below can only come from this run.
    TempDir dir;
    dir.write("loops.hws", row.text);
    const Outcome run = generate(dir);
    EXPECT_EQ(run.exit_status, 1) << row.why;
    EXPECT_NE(run.output.find(dir.file("loops.hws") + ": line " + std::to_string(row.line) + ": " + row.message),
              std::string::npos)
        << row.why << ": " << run.output;
    EXPECT_FALSE(dir.exists("out.h")) << row.why;
  }
  // Here each line is good by itself and the fault is that c is declared but never used. The
  // message is looked for without a line number, which is why this case is not a row of the table.
  TempDir dir;
  dir.write("loops.hws", head + "{$top}: Goto @{$top}\n");
  const Outcome run = generate(dir);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.output.find("loop a: hole c is not used"), std::string::npos) << run.output;
}

TEST(LoopPatterns, MarksEachHoleInTheStatementsBytes) {
  TempDir dir;
  dir.write("loops.hws",
            "%loop a\n%counters c\n%labels top\n"
            "{$top}: Increment {$c}\n"
            "%point back\n"
            "     IfCounter {$c}=\"1\\0,@{$top}\n"
            "     Print {FF}\n");
  const Outcome run = generate(dir);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const std::string header = testing::file_bytes(dir.file("out.h"));
  // These are pieces of the header's source text, not bytes: in the raw strings \xFF is four
  // characters. A hole is written as FF and its number in order of declaration, c being 0 and top
  // 1, so an FF of the code must be doubled to be told from a hole. The literal is split after
  // \x22 because the digit 1 would otherwise be read as part of the escape. %point gives the index
  // of the statement after it, here 1, and is not counted as a statement itself.
  for (const char* wanted : {
           R"("\x9C\xFF\x00]\x00"sv)",                  // the counter hole, hole 0
           R"("\x9E\xFF\x00=\x22" "1\x00,@\xFF\x01]\x00"sv)",  // the label hole after '@', hole 1
           R"(\xFF\xFF]\x00"sv)",                      // a byte FF in the code, doubled
           "static constexpr int kTop = 0;", "static constexpr int kBack = 1;",
           "static constexpr int kStatementCount = 3;", "inline constexpr LabelHole kALabels[] = {{1, 0}};"}) {
    EXPECT_NE(header.find(wanted), std::string::npos) << wanted << "\n" << header;
  }
}

}  // namespace
}  // namespace hewcut
