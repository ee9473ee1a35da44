/*
 * Runs GetDateTime statements through the interpreter and compares the counters they fill with the
 * C library's local time, then checks that a wrong separator ends in a statement error.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "interp/machine.h"
#include "tests/test_support.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::counter;
using testing::FileRun;

TEST(GetDateTime, TheLocalClock) {
  // Read the clock on both sides; retry when a second boundary passed in between.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::time_t before = std::time(nullptr);
    FileRun run("GetDateTime 1,2,3,#9,5,6\n", {}, "");
    // Counter 9 sits at index 8; holding 4, it makes the operand #9 store the hour in counter 4.
    run.m.counters[8] = 4;
    run.run();
    if (std::time(nullptr) != before) continue;
    const struct tm t = *std::localtime(&before);
    // tm_year counts from 1900 and tm_mon from 0, so both need an offset.
    EXPECT_EQ(counter(run.m, 1), t.tm_year + 1900);
    EXPECT_EQ(counter(run.m, 2), t.tm_mon + 1);
    EXPECT_EQ(counter(run.m, 3), t.tm_mday);
    EXPECT_EQ(counter(run.m, 4), t.tm_hour);
    EXPECT_EQ(counter(run.m, 5), t.tm_min);
    EXPECT_EQ(counter(run.m, 6), t.tm_sec);
    return;
  }
  FAIL() << "the clock kept moving between reads";
}

TEST(GetDateTime, MissingCommaIsAStatementError) {
  const std::string need_comma = "Need comma between arguments";
  // The ';' stands where the fifth comma is due, after five operands were accepted.
  testing::expect_statement_errors({
      {"GetDateTime 1,2,3,4,5;6", need_comma, Op::GetDateTime, "1,2,3,4,5;6]"},
  }, [](const std::string& statement) {
    FileRun run(statement + "\n", {5, 5}, "");
    return run.run_to_end();
  });
}

}  // namespace
}  // namespace hewcut
