// tools/wine-run, with a stand-in for Wine that fails to start the program a given number of
// times, as Wine does now and then (its err line, status 1), and then runs it: the program's
// arguments and its standard input echoed, a line of its own on standard error, a given status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::lines_of;
using testing::Outcome;
using testing::run_program;
using testing::TempDir;

constexpr const char* kStartFailure =
    "0024:err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018";

struct Row {
  const char* why;
  int failed_starts;  // how many runs the stand-in fails before it runs the program
  int status;         // what the program ends with
  int runs;           // how many runs wine-run makes
  int expected_status;
  bool failure_shown;  // the stand-in's err line reaches standard error
};

const Row kRows[] = {
    {"a run that Wine failed to start is made again until it starts", 2, 0, 3, 0, false},
    {"the program's own status is kept after a run made again", 1, 3, 2, 3, false},
    {"a program's own failure is not made again", 0, 1, 1, 1, false},
    {"after five failed starts the failure is left to be seen", 99, 0, 5, 1, true},
};

TEST(WineRun, MakesAgainOnlyRunsThatWineFailedToStart) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.why);
    TempDir dir;
    dir.write("wine",
              "#!/bin/sh\n"
              "n=$(($(cat " + dir.file("count") + " 2>/dev/null || echo 0) + 1))\n"
              "echo $n > " + dir.file("count") + "\n"
              "if [ $n -le " + std::to_string(row.failed_starts) + " ]; then\n"
              "  echo '" + kStartFailure + "' >&2\n"
              "  exit 1\n"
              "fi\n"
              "echo \"$WINEDEBUG: $*\"\n"
              "cat\n"
              "echo 'words of its own' >&2\n"
              "exit " + std::to_string(row.status) + "\n");
    const std::string wine_run = testing::source_path("tools/wine-run");
    const Outcome run = run_program(
        "/bin/sh", {"-c", "chmod +x wine && exec \"$0\" prog.exe 'an argument' two 2>stderr", wine_run}, dir.path(),
        "the input, whole\nover two lines\n",
        {"WINE=" + dir.file("wine"), "WINEDEBUG=", "HEWCUT_WINE_RESTARTS=" + dir.file("restarts"), "TMPDIR=" + dir.path()});

    EXPECT_EQ(run.exit_status, row.expected_status);
    EXPECT_EQ(dir.read("count"), std::to_string(row.runs) + "\n");
    const std::vector<std::string> restarts = lines_of(row.runs > 1 ? dir.read("restarts") : "");
    ASSERT_EQ(restarts.size(), static_cast<size_t>(row.runs - 1));
    for (const std::string& line : restarts) {
      EXPECT_EQ(line, "started again after status 1: prog.exe an argument two");
    }
    const std::string err = dir.read("stderr");
    if (row.failure_shown) {
      EXPECT_EQ(err, std::string(kStartFailure) + "\n");
      EXPECT_EQ(run.output, "");
    } else {
      EXPECT_EQ(err, "words of its own\n");
      // Wine's messages off but for its err line on memory; standard input reaches the run that
      // starts whole.
      EXPECT_EQ(run.output, "-all,err+virtual: prog.exe an argument two\nthe input, whole\nover two lines\n");
    }
    // wine-run's own file for standard error is gone.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_NE(entry.path().filename().string().rfind("wine-run.", 0), 0u) << entry.path();
    }
  }
}

}  // namespace
}  // namespace hewcut
