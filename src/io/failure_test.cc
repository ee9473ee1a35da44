// Failed writes and reads end the process with a message naming the file, status 1; what
// was complete before stays on disk. The failures are made with this host's own means (a
// file-size limit, /dev/full, /proc/self/mem), which Windows has no counterparts of.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "interp/machine.h"
#include "tests/test_support.h"
#include "registers/fields.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::FileRun;
using testing::on_console;

// Runs the script in a child whose files may not grow beyond `limit` bytes.
testing::Outcome run_with_file_limit(FileRun& run, rlim_t limit) {
  return testing::run_in_child(run.m, [&run, limit](Machine&) {
    run.open();
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
  });
}

TEST(WriteFailures, FileSizeLimitEndsTheProcess) {
  // Field 1 holds 5000 bytes and files may not grow beyond 4096: the second piece fails.
  struct Case {
    const char* name;
    const char* script;
    const char* printed_before;  // what the script printed before the failure was met
  } cases[] = {
      // Block writes into a piece are gathered: their failure is met when the piece is closed.
      {"block writes", "WriteBlock (3000)1\nOpenOutput 2\nWriteBlock (2500)1,(2500)1\nPrint \"x\\0\n", "x"},
      {"text write filling the buffer", "WriteText (3000)1\nOpenOutput 2\n1: WriteText 1\nGoto @1\n", ""},
      // The last bytes stay in the buffer until the end of the process writes them.
      {"flush at the end", "WriteText (3000)1\nOpenOutput 2\nWriteText 1\nWriteText 1\n", ""},
  };
  for (const Case& c : cases) {
    FileRun run(c.script, {5000, 200}, "");
    std::memset(field_data(run.m, 0), 'x', 5000);
    testing::set_field(run.m, 2, run.dir.file("piece2"));
    testing::Outcome out = run_with_file_limit(run, 4096);
    EXPECT_EQ(out.exit_status, 1) << c.name;
    EXPECT_EQ(out.output, on_console(std::string(c.printed_before) + "\r\nError in writing " + run.dir.file("piece2") +
                                     ": File too large\r\n"))
        << c.name;
    EXPECT_EQ(run.dir.read("out"), std::string(3000, 'x')) << c.name;  // the finished piece is whole
  }
}

TEST(WriteFailures, BlockWritesIntoTheInputFailAtOnceOrAtThePosition) {
  // Into the input file, a block write of at least kGatheredWriteLimit bytes goes to the file
  // at once; shorter ones are gathered until the file is positioned.
  static_assert(kGatheredWriteLimit > 2500 && kGatheredWriteLimit <= 4500);
  struct Case {
    const char* name;
    const char* script;
    const char* printed_before;
  } cases[] = {
      {"long block", "WriteBlockToInput (4500)1\nPrint \"not reached\\0\n", ""},
      {"short blocks", "WriteBlockToInput (2500)1,(2500)1\nPrint \"x\\0\nGetPosition 1\nPrint \"not reached\\0\n", "x"},
  };
  for (const Case& c : cases) {
    FileRun run(c.script, {5000}, "");
    testing::Outcome out = run_with_file_limit(run, 4096);
    EXPECT_EQ(out.exit_status, 1) << c.name;
    EXPECT_EQ(out.output, on_console(std::string(c.printed_before) + "\r\nError in writing " + run.dir.file("in") +
                                     ": File too large\r\n"))
        << c.name;
  }
}

TEST(WriteFailures, FullDevice) {
  // A device is written only where it is opened as the second file: pieces are regular files.
  FileRun run("OpenSecond \"/dev/full\\0\nSelectSecond\nWriteBlockToInput (2)1\n", {4}, "");
  testing::Outcome out = run.run_to_end();
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_EQ(out.output, on_console("\r\nError in writing /dev/full: No space left on device\r\n"));
}

TEST(ReadFailures, AReadErrorIsNotTheEndOfTheFile) {
  // Reading this process's memory at offset 0 fails with an I/O error.
  for (const char* read : {"ReadBlock 1", "ReadText 1"}) {
    FileRun run(std::string("OpenSecond \"/proc/self/mem\\0\nSelectSecond\n") + read + "\n35: Print \"end\\0\n",
                {4}, "");
    testing::Outcome out = run.run_to_end();
    EXPECT_EQ(out.exit_status, 1) << read;
    EXPECT_EQ(out.output, on_console("\r\nError in reading /proc/self/mem: Input/output error\r\n")) << read;
  }
}

}  // namespace
}  // namespace hewcut
#endif
