// Block reads served from the read window, and gathered block writes: the bytes and positions
// are those the file holds, whatever was read, written or positioned before.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interp/machine.h"
#include "io/io_state.h"
#include "io/stream.h"
#include "tests/test_support.h"
#include "registers/fields.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::counter;
using testing::FileRun;

// Letters in no repeating pattern, so that a byte from the wrong offset shows.
std::string sample(size_t size) {
  std::string s;
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>('a' + (x >> 24) % 26));
  }
  return s;
}

TEST(ReadWindow, StepsThroughTheFileLikeTheMatchLoop) {
  // Read a block, write its first `step` bytes, step on by that much and read again: the
  // pieces put together are the input, across many refills of the window. A step beyond the
  // block leaves gaps that the expected text leaves out too.
  const std::string input = sample(3 * kReadWindowSize + 777);
  struct Case {
    int step;    // bytes written from each block
    int stride;  // bytes the position moves on
  } cases[] = {{80, 80}, {23999, 23999}, {24000, 24000}, {100, 200000}, {1, 7}};
  for (const Case& c : cases) {
    std::string script = "1:  GetPosition 1\n"
                         "    ReadBlock 1\n"
                         "    IfCounter 50<\"" + std::to_string(c.step) + "\\0,@2\n"
                         "    WriteBlock (" + std::to_string(c.step) + ")1\n"
                         "    Calculate 1+\"" + std::to_string(c.stride) + "\\0=1\n"
                         "    SetPosition 1\n"
                         "    Goto @1\n"
                         "2:  WriteBlock (#50)1\n"
                         "64: Stop\n";
    FileRun run(script, {24000}, input);
    run.run();
    std::string expected;
    for (size_t at = 0; at < input.size(); at += static_cast<size_t>(c.stride)) {
      expected += input.substr(at, static_cast<size_t>(c.step));
    }
    EXPECT_TRUE(run.dir.read("out") == expected) << "step " << c.step << " stride " << c.stride;
  }
}

TEST(ReadWindow, ReadsSeeWhatWasWrittenSince) {
  // Field 1 holds 10 bytes, field 2 the text XY; counter 2 holds the offset 4.
  struct Case {
    const char* name;
    std::string script;
    std::string block;  // what the last ReadBlock put in field 1
    int count;
  } cases[] = {
      {"through the same stream",
       "ReadBlock 1\nSetPosition 2\nWriteBlockToInput (2)2\nSetPosition 2\nReadBlock 1\n", "XY6789abc9", 9},
      // The gathered write reaches the file before the read, as the write was made first.
      {"gathered write then read without positioning",
       "ReadBlock 1\nSetPosition 2\nWriteBlockToInput (2)2\nReadBlock 1\n", "6789abc789", 7},
      {"through the second file on the same file",
       "ReadBlock 1\nOpenSecond 3\nSelectSecond\nSetPosition 2\nWriteBlockToInput (2)2\n"
       "SelectInput\nSetPosition 2\nReadBlock 1\n",
       "XY6789abc9", 9},
      {"text path after the window",
       "ReadBlock 1\nSetPosition 2\nReadText 2\nReadBlock 1\n", "6789abc789", 7},
  };
  for (const Case& c : cases) {
    FileRun run(c.script, {10, 2, 40}, "0123456789abc");
    testing::set_field(run.m, 2, "XY");
    testing::set_field(run.m, 3, run.dir.file("in"));
    run.m.counters[1] = 4;
    run.run();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field_data(run.m, 0)), c.block.size()), c.block) << c.name;
    EXPECT_EQ(counter(run.m, 50), c.count) << c.name;
  }
}

TEST(ReadWindow, PositionsKeptByTheStreamAreTheFilesPositions) {
  // GetPosition while the window serves, and the text path and a write going on from the
  // position the window left.
  const std::string input = sample(60000);
  FileRun run(
      "ReadBlock 1\n"
      "GetPosition 1\n"        // 24000
      "SetPosition 2\n"        // 100
      "ReadBlock 1\n"
      "GetPosition 3\n"        // 24100
      "ReadText 2\n"           // 5 bytes from 24100
      "GetPosition 4\n"        // 24105
      "SetPosition 5\n"        // 50000, beyond the window's bytes
      "ReadBlock 1\n"
      "GetPosition 6\n"        // 60000: a short block
      "WriteBlockToInput (3)3\n"
      "GetPosition 7\n",       // 60003
      {24000, 5, 3}, input);
  run.m.counters[1] = 100;
  run.m.counters[4] = 50000;
  testing::set_field(run.m, 3, "END");
  run.run();
  EXPECT_EQ(counter(run.m, 1), 24000);
  EXPECT_EQ(counter(run.m, 3), 24100);
  EXPECT_EQ(testing::field(run.m, 2), input.substr(24100, 5));
  EXPECT_EQ(counter(run.m, 4), 24105);
  EXPECT_EQ(counter(run.m, 50), 10000);
  EXPECT_TRUE(std::memcmp(field_data(run.m, 0), input.data() + 50000, 10000) == 0);
  EXPECT_EQ(counter(run.m, 6), 60000);
  EXPECT_EQ(counter(run.m, 7), 60003);
  EXPECT_EQ(run.dir.read("in"), input + "END");
}

TEST(GatheredWrites, KeepTheirOrderWithTextAndLongBlocks) {
  // Short block writes gathered with text, then a long one straight to the file.
  FileRun run("WriteBlock (2)1\nWriteText \"-\\0\nWriteBlock (3)1\nWriteBlock 1\nWriteBlock (1)1\n", {5000}, "");
  std::memset(field_data(run.m, 0), 'b', 5000);
  std::memcpy(field_data(run.m, 0), "abc", 3);
  run.run();
  EXPECT_EQ(run.dir.read("out"), "ab-abc" + std::string("abc") + std::string(4997, 'b') + "a");
}


TEST(GatheredWrites, ReachTheFileBeforeOlderTextOfAnotherStream) {
  // A block write reaches the file when it is made; text written before it through another
  // stream on the same file waits in that stream's buffer, and lands over it when the buffer is
  // written: "AAAA" is the later write in every row. Field 2 holds XY, field 3 the file's name.
  struct Case {
    const char* reason;
    const char* file;  // the file both streams write, and field 3
    std::string script;
  } cases[] = {
      {"fi's text written when fi closes", "in",
       "WriteTextToInput \"AAAA\\0\nOpenSecond 3\nSelectSecond\nWriteBlockToInput (2)2\n"},
      {"fi's text written when its position is asked", "in",
       "WriteTextToInput \"AAAA\\0\nOpenSecond 3\nSelectSecond\nWriteBlockToInput (2)2\nSelectInput\nGetPosition 1\n"},
      {"f2's text written when f2 reads", "in",
       "OpenSecond 3\nSelectSecond\nWriteTextToInput \"AAAA\\0\nSelectInput\nWriteBlockToInput (2)2\n"
       "SelectSecond\nReadText 4\n"},
      {"f2's text over blocks gathered for fo", "out",
       "OpenSecond 3\nSelectSecond\nWriteTextToInput \"AAAA\\0\nWriteBlock (2)2\nGetPosition 1\n"},
  };
  for (const Case& c : cases) {
    FileRun run(c.script, {10, 2, 400, 20}, "0123456789");
    testing::set_field(run.m, 2, "XY");
    run.open();
    if (std::string(c.file) == "out") run.dir.write("out", "0123456789");
    testing::set_field(run.m, 3, run.dir.file(c.file));
    testing::run_here(run.m);
    EXPECT_EQ(close_all_files(run.m), "") << c.reason;
    EXPECT_EQ(run.dir.read(c.file), "AAAA456789") << c.reason;
  }
}

}  // namespace
}  // namespace hewcut
