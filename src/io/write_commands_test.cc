#include <gtest/gtest.h>

#include <cstring>

#include "interp/machine.h"
#include "tests/test_support.h"
#include "registers/fields.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::FileRun;

TEST(WriteText, ItemsWindowsAndQuotedTexts) {
  struct Case {
    const char* items;
    std::string written;
  } cases[] = {
      {"1", "abcdef"},
      {"(3)1", "abc"},
      {"(2,3)1", "bcd"},
      {"(5,10)1", "ef"},
      {"(0)1", ""},
      {"(#5)1", "ab"},                  // a length from a counter
      {"(9,3)1", "xy"},                 // past the text: the bytes stored behind its NUL
      {"2", ""},                        // an empty field writes nothing
      {"1,\"\\r\\n\\0,(1)1", "abcdef\r\na"},
  };
  for (const Case& c : cases) {
    FileRun run(std::string("WriteText ") + c.items + "\n", {10, 4}, "");
    uint8_t* data = field_data(run.m, 0);
    std::memcpy(data, "abcdef\0\0xy", 10);
    run.m.counters[4] = 0x10002;  // low 16 bits: 2
    run.run();
    EXPECT_EQ(run.dir.read("out"), c.written) << c.items;
  }
}

// TakeText writes what the last ReadText stored in the field, NULs included, counts it and
// leaves the field empty; a field that read did not fill is written by its text.
TEST(TakeText, WritesWhatWasReadAndEmptiesTheField) {
  FileRun run(
      "SetLevel 8\n"
      "SetDelimiters {0D}\n"
      "StoreNulAs {00}\n"
      "ReadText 1\n"
      "TakeText 2,6\n"
      "TakeText 1,7\n"
      "WriteText 1,\"|\\0\n"
      "TakeText 1,8\n"
      "Stop\n",
      {10, 10}, std::string("\0ab\0\r", 5));
  testing::set_field(run.m, 2, "xyz");
  run.run();
  EXPECT_EQ(run.dir.read("out"), std::string("xyz\0ab\0|", 8));
  EXPECT_EQ(testing::counter(run.m, 6), 3);
  EXPECT_EQ(testing::counter(run.m, 7), 4);
  EXPECT_EQ(testing::counter(run.m, 8), 0) << "taken once";
  EXPECT_EQ(testing::field(run.m, 1), "");
  EXPECT_EQ(testing::field(run.m, 2), "");
}

TEST(WriteBlock, ExactLengthsNulBytesIncluded) {
  struct Case {
    const char* items;
    std::string written;
  } cases[] = {
      {"(4)1", std::string("ab\0c", 4)},
      {"(0)1", ""},
      {"1", std::string("ab\0cdefgh", 9)},  // the whole storage, whatever the text
      {"(#50)1,(2)1", std::string("ab\0ab", 5)},
  };
  for (const Case& c : cases) {
    FileRun run(std::string("WriteBlock ") + c.items + "\n", {9}, "");
    std::memcpy(field_data(run.m, 0), "ab\0cdefgh", 9);
    run.m.counters[49] = 3;
    run.run();
    EXPECT_EQ(run.dir.read("out"), c.written) << c.items;
  }
}

TEST(WriteBlock, PathsKeepTheirOrderOnOneFile) {
  // Buffered text written before a block reaches the file before it.
  FileRun run("WriteText \"12\\0\nWriteBlock (2)1\nWriteText \"56\\0\n", {4}, "");
  testing::set_field(run.m, 1, "34");
  run.run();
  EXPECT_EQ(run.dir.read("out"), "123456");
}

TEST(WriteToInput, ChangesTheSelectedFileInPlace) {
  FileRun run(
      "ReadText 1\n"
      "WriteTextToInput \"XY\\0\n"  // the text path has taken 3 bytes: written at offset 3
      "SetPosition 5\n"
      "WriteBlockToInput (1)1\n"
      "SetPosition 6\n"
      "ReadText 2\n",
      {3, 3}, "0123456789");
  run.m.counters[4] = 8;
  run.m.counters[5] = 4;
  run.run();
  EXPECT_EQ(run.dir.read("in"), "012XY56709");
  EXPECT_EQ(testing::field(run.m, 2), "Y56");
  EXPECT_EQ(run.dir.read("out"), "");
}

TEST(WriteBlock, LengthsAndStartsOutsideTheFieldAreRefused) {
  testing::expect_statement_errors({
      {"WriteBlock (5)1", "Length outside the field", Op::WriteBlock, "(5)1]"},
      {"WriteBlock (#7)1", "Length outside the field", Op::WriteBlock, "(#7)1]"},
      {"WriteText (6,1)1", "Position outside the field", Op::WriteText, "(6,1)1]"},
      {"WriteText (0,1)1", "Position outside the field", Op::WriteText, "(0,1)1]"},
  }, [](const std::string& statement) {
    FileRun run(statement + "\n", {4}, "");
    run.m.counters[6] = -1;
    return run.run_to_end();
  });
}

}  // namespace
}  // namespace hewcut
