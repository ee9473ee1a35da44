// Two streams on one file see each other's text at the points where a buffer of kFlushStep
// bytes is written and refilled, whether the second stream opened before the text was
// written or read, or after: a stream alone on its file reads and puts off more, and catches
// up when the second one opens.
#include <gtest/gtest.h>

#include <string>

#include "io/stream.h"
#include "registers/fields.h"
#include "tests/test_support.h"

namespace hewcut {
namespace {

using testing::FileRun;

TEST(SharedFile, StreamsSeeTheFlushPointsOfTheSmallBuffer) {
  // Field 1: 5000 x's; field 2 takes a block of 25000 bytes; field 3 the file's name; field 4
  // a line read as text. Counter 2 holds the offset 20000.
  const std::string kFive = "WriteTextToInput 1\nWriteTextToInput 1\nWriteTextToInput 1\nWriteTextToInput 1\n"
                            "WriteTextToInput 1\n";
  const std::string input = std::string(30000, '.');
  struct Case {
    const char* why;
    std::string script;
    size_t xs;     // x's at the start of the block read through the second file
    size_t field;  // the field that holds the bytes read
  } cases[] = {
      {"text of 25000 bytes put before the second file opens: 16384 of them written",
       kFive + "OpenSecond 3\nSelectSecond\nReadBlock 2\n", 16384, 2},
      {"text put while the second file is open: the same",
       "OpenSecond 3\n" + kFive + "SelectSecond\nReadBlock 2\n", 16384, 2},
      {"text of 16384 bytes or more at once goes out whole",
       "OpenSecond 3\nWriteTextToInput 5\nSelectSecond\nReadBlock 2\n", 20000, 2},
      // The input read as text holds 16384 bytes, not what a larger buffer read ahead: the
      // block written through the second file at 20000 shows when the text path gets there.
      {"a block written after the input was read as text",
       "ReadText 4\nOpenSecond 3\nSelectSecond\nSetPosition 2\nWriteBlockToInput (5000)1\nSelectInput\n"
       "ReadText 2\n",
       0, 2},
  };
  for (const Case& c : cases) {
    FileRun run(c.script, {5000, 25000, 200, 10, 20000}, input);
    testing::set_field(run.m, 1, std::string(5000, 'x'));
    testing::set_field(run.m, 3, run.dir.file("in"));
    testing::set_field(run.m, 5, std::string(20000, 'x'));
    run.m.counters[1] = 20000;
    run.run();
    const std::string got = testing::field(run.m, static_cast<int>(c.field));
    if (c.xs > 0) {
      EXPECT_EQ(got.find_first_not_of('x'), c.xs) << c.why;
    } else {
      // ReadText 4 took 10 dots; the text path then reads the dots up to 20000 and the x's.
      EXPECT_EQ(got.find('x'), 20000u - 10u) << c.why;
    }
  }
}

}  // namespace
}  // namespace hewcut
