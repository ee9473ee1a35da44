// The fast paths change no observable byte: every row of the splitting table
// (tests/program_rows.h) runs through hewcut and through hewcut-plain (the same program built
// with HEWCUT_NO_FAST_PATHS), each in fresh temporary directories, and the two must leave the
// same files (names, kinds and bytes, the inputs included), the same work directory, and print
// the same standard output and standard error with the same exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/program_rows.h"
#include "tests/program_runs.h"

namespace hewcut {
namespace {

using testing::Observed;
using testing::program_path;
using testing::Row;

void compare(const std::vector<Row>& rows) {
  const std::string plain_program = testing::plain_program_path();
  if (plain_program.empty()) {
    GTEST_SKIP() << "built with -DHEWCUT_FAST_PATHS=OFF: hewcut itself runs without fast paths, and there is no "
                    "second program to compare it with";
  }
  for (const Row& row : rows) {
    const Observed fast = testing::run_row({program_path()}, row);
    const Observed plain = testing::run_row({plain_program}, row);
    const std::string found = testing::differences(fast, plain, "hewcut", "hewcut-plain");
    EXPECT_TRUE(found.empty()) << "row \"" << row.why << "\":\n" << found;
    // The row gets as far as it is made to (a mistaken answer would end both runs early alike).
    EXPECT_EQ(fast.status, row.status) << "row \"" << row.why << "\" ends:\n" << testing::ending(fast.out);
    if (!row.shows.empty()) {
      EXPECT_NE(fast.out.find(row.shows), std::string::npos)
          << "row \"" << row.why << "\" does not show \"" << row.shows << "\"; it ends:\n"
          << testing::ending(fast.out);
    }
  }
}

TEST(FastPaths, SizeWaysLeaveTheSameBytes) { compare(testing::size_way_rows()); }
TEST(FastPaths, MatchWaysLeaveTheSameBytes) { compare(testing::match_way_rows()); }
TEST(FastPaths, LineAndRecordWaysLeaveTheSameBytes) { compare(testing::line_and_record_rows()); }
TEST(FastPaths, BatchesAndFailuresLeaveTheSameBytes) { compare(testing::batch_and_failure_rows()); }

}  // namespace
}  // namespace hewcut
