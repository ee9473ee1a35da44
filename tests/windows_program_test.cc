// The Windows program (hewcut.exe, cross-compiled), run under Wine, against this host's program
// on every row of the splitting table (tests/program_rows.h): the same pieces and files, the
// same exit status, and the same bytes on standard output and standard error but for the line
// ends, which are the console's (CR LF there, LF here; this host's program in the C locale, so
// that the announcement byte is the same). Runs where HEWCUT_WINDOWS_PROGRAM names the program;
// HEWCUT_WINE names Wine (default "wine").
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness.h"
#include "tests/program_rows.h"
#include "tests/program_runs.h"

namespace hewcut {
namespace {

using testing::Observed;
using testing::Row;

void compare(const std::vector<Row>& rows) {
  const auto windows = testing::windows_program_command();
  if (!windows) {
    GTEST_SKIP() << "set HEWCUT_WINDOWS_PROGRAM to the Windows program (and HEWCUT_WINE to Wine) to compare it";
  }
  for (const Row& row : rows) {
    Observed here = testing::run_row({testing::program_path()}, row);
    // Every Wine call of one prefix keeps one temporary directory: the program's work file goes
    // to the prefix's own.
    Observed there = testing::run_row(*windows, row, false);
    for (Observed* seen : {&here, &there}) {
      seen->out = testing::with_line_feeds(seen->out);
      seen->err = testing::with_line_feeds(seen->err);
    }
    const std::string found = testing::differences(here, there, "hewcut", "hewcut.exe");
    EXPECT_TRUE(found.empty()) << "row \"" << row.why << "\":\n" << found;
    EXPECT_EQ(there.status, row.status) << "row \"" << row.why << "\" ends:\n" << testing::ending(there.out);
  }
}

TEST(WindowsProgram, SizeWaysLeaveTheSameBytes) { compare(testing::size_way_rows()); }
TEST(WindowsProgram, MatchWaysLeaveTheSameBytes) { compare(testing::match_way_rows()); }
TEST(WindowsProgram, LineAndRecordWaysLeaveTheSameBytes) { compare(testing::line_and_record_rows()); }
TEST(WindowsProgram, BatchesAndFailuresLeaveTheSameBytes) { compare(testing::batch_and_failure_rows()); }

// The options of the Windows program read a DOS text, as the dialog does: the line and record
// ways end a line at a lone CR too and stop at a Ctrl-Z with its report, in the options' one
// line, where the Linux program's options read on (split_test.cc).
TEST(WindowsProgram, OptionsReadADosText) {
  const auto windows = testing::windows_program_command();
  if (!windows) GTEST_SKIP() << "set HEWCUT_WINDOWS_PROGRAM to the Windows program (and HEWCUT_WINE to Wine) to run it";
  const struct {
    const char* why;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> pieces;
    std::string err;
  } cases[] = {
      {"lines", {"-l", "1", "BIG.TXT"}, {{"BIG.001", "a\r\n"}, {"BIG.002", "b\n"}},
       "hewcut: BIG.TXT: Stopped at a Ctrl-Z at byte 4; 3 bytes after it are not in the pieces\n"},
      {"records", {"-r", "2", "--every=1", "BIG.TXT"}, {{"BIG.001", "a\r"}, {"BIG.002", "b"}},
       "hewcut: BIG.TXT: Stopped at a Ctrl-Z at byte 4; 3 bytes after it are not in the pieces\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string input = "a\rb\n\x1Axyz";
    const Row row{c.why, {{"BIG.TXT", input}}, c.args, {}, 1};
    const Observed there = testing::run_row(*windows, row, false);
    EXPECT_EQ(there.status, 1);
    EXPECT_EQ(testing::with_line_feeds(there.err), c.err);
    std::map<std::string, std::string> expected(c.pieces.begin(), c.pieces.end());
    expected["BIG.TXT"] = input;
    EXPECT_EQ(there.entries, expected);
  }
}

}  // namespace
}  // namespace hewcut
