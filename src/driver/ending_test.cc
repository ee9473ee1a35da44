#include "driver/ending.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "interp/opcodes.h"
#include "io/run_files.h"
#include "tests/harness.h"
#include "tests/test_support.h"

namespace hewcut {
namespace {

using testing::FileRun;
using testing::on_console;

// What is left of the piece being written when the process leaves in the middle of it: a
// statement error leaves it as the way out closes it (put in place with what was written);
// memory that runs out leaves no piece, as it lacks its end. Either way the message comes
// first, no part file stays behind and the status is 1.
TEST(WayOut, ThePieceBeingWrittenWhenTheProcessEnds) {
  struct Case {
    const char* why;
    const char* script;
    bool memory_runs_out;  // after the script's run
    std::string printed;
    std::vector<std::string> files;  // in the run's directory afterwards
  };
  const Case cases[] = {
      {"a statement error: the piece is put in place",
       "OpenOutput 2\nWriteText 1\nGetLength 9,1\nPrint \"never\\0\n", false,
       testing::statement_error("Field number too large", Op::GetLength, "9,1]"), {"in", "out", "piece"}},
      {"memory runs out: the unfinished piece is removed", "OpenOutput 2\nWriteText 1\n", true,
       on_console("hewcut: out of memory\r\n"), {"in", "out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FileRun run(c.script, {10, 200}, "");
    testing::set_field(run.m, 1, "abc");
    testing::set_field(run.m, 2, run.dir.file("piece"));
    int status = -1;
    const std::string printed = testing::capture_stdout([&] {
      status = run_to_end(run.m, [&] {
        run.open();
        run_script(run.m);
        if (c.memory_runs_out) throw std::bad_alloc();
      });
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(run.dir.list(), c.files);
    if (run.dir.exists("piece")) {
      EXPECT_EQ(run.dir.read("piece"), "abc");
    }
  }
}

// A run failure ends the run, not the process: its message, the next run of the work goes on,
// and the process ends with the batch's status 1. A work that meets no failure ends with the
// batch's status as it is.
TEST(WayOut, ARunFailureEndsOnlyItsRun) {
  struct Case {
    const char* why;
    const char* script;
    std::string printed;
    int status;
  };
  const Case cases[] = {
      {"the first run fails, the second goes on",
       "IfCounter 1=\"0\\0,{C2}\"refused\\r\\n\\0\nPrint \"second\\0\n", on_console("refused\r\nsecond"), 1},
      {"no failure", "Print \"first\\0\nIncrement 1\n", "firstfirst", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FullMachine m;
    testing::assemble(m, c.script);
    int status = -1;
    std::vector<bool> completed;
    const std::string printed = testing::capture_stdout([&] {
      status = run_to_end(m, [&] {
        for (int run = 0; run < 2; ++run) {
          completed.push_back(run_script(m));
          m.counters[0] = 1;
        }
      });
    });
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(completed, (std::vector<bool>{c.status == 0, true}));
  }
}

}  // namespace
}  // namespace hewcut
