#include <gtest/gtest.h>

#include "interp/machine.h"
#include "io/io_state.h"
#include "tests/test_support.h"
#include "registers/fields.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::counter;
using testing::field;
using testing::FileRun;
using testing::statement_error;

// Reads field 1 in a loop, printing each value in brackets; at the end of the input prints E
// and what the last read left in the field.
std::string read_loop(const std::string& modes) {
  return modes +
         "1: ReadText 1\n"
         "Print \"[\\0,1,\"]\\0\n"
         "Goto @1\n"
         "64: Print \"E\\0,1\n"
         "Stop\n";
}

TEST(ReadText, ReadingModes) {
  const std::string line_mode = "SetDelimiters {0D}\nSetIgnored {0A}\n";
  const std::string line_mode_cr = "SetDelimiters {0D}\n";  // the ignored bytes left as they are
  struct Case {
    const char* name;
    std::string modes;
    uint16_t capacity;
    std::string input;
    std::string printed;
  } cases[] = {
      {"lines", line_mode, 10, "ab\r\ncd\r\n", "[ab][cd]E"},
      {"last line without its end", line_mode, 10, "ab\r\ncd", "[ab]Ecd"},
      {"long line in pieces", line_mode, 3, "abcdefg\r\n", "[abc][def][g]E"},
      {"value as long as the field", line_mode, 3, "abc\r\nd\r\n", "[abc][][d]E"},
      {"NUL stored as 0x80", "", 10, std::string("a\0b", 3), "Ea\x80" "b"},
      {"level 7 masks before the tests", line_mode, 10, "a\xC1\x8D" "b", "[aA]Eb"},
      {"level 8 keeps bit 7", "SetLevel 8\n" + line_mode, 10, "a\xC1\x8D" "b\r", "[a\xC1\x8D" "b]E"},
      {"0x80 at level 7 matches a NUL delimiter", "SetDelimiters {00}\n", 10, "ab\x80" "cd", "[ab]Ecd"},
      {"Ctrl-Z ends the file", line_mode, 10, "ab\x1A" "cd\r", "Eab"},
      {"Ctrl-Z kept as data", "KeepCtrlZ\n" + line_mode, 10, "ab\x1A" "cd\r", "[ab\x1A" "cd]E"},
      {"Ctrl-Z test is made before masking", line_mode, 10, "a\x9A" "b", "Ea\x1A" "b"},
      {"EndAtCtrlZ sets it again", "KeepCtrlZ\nEndAtCtrlZ\n", 10, "ab\x1A" "cd", "Eab"},
      {"ignored acts before delimiter", "SetDelimiters ,\nSetIgnored ,\n", 10, "a,b", "Eab"},
      {"delimiter acts before terminator", "SetTerminators ;\nSetDelimiters ;\n", 10, "a;b", "[a]Eb"},
      {"one byte changes only the first value", "SetDelimiters ,,;\nSetDelimiters .\n", 10, "a,b.c;d", "[a,b][c]Ed"},
      {"a NUL byte as the mode byte", "SetIgnored {00}\n", 10, std::string("a\0\x80" "b", 4), "Eab"},
      {"ClearIgnored drops no byte, 1A kept as data", "SetIgnored ,,{1A}\nKeepCtrlZ\nClearIgnored\n" + line_mode_cr, 10,
       "a,b\x1A" "c\r", "[a,b\x1A" "c]E"},
      {"one byte after ClearIgnored is the only one dropped",
       "SetIgnored ,,{1A}\nKeepCtrlZ\nClearIgnored\nSetIgnored ,\n" + line_mode_cr, 10, "a,b\x1A" "c\r",
       "[ab\x1A" "c]E"},
  };
  for (const Case& c : cases) {
    FileRun run(read_loop(c.modes), {c.capacity}, c.input);
    EXPECT_EQ(run.run(), c.printed) << c.name;
  }
}

TEST(ReadText, ModesActWhereverTheByteStandsInALongRun) {
  // Runs of ordinary bytes are taken many at a time: each byte that acts must still act at
  // every place in a run, and a field still ends at its capacity.
  const std::string line_mode = "SetDelimiters {0D}\nSetIgnored {0A}\n";
  struct Case {
    const char* name;
    std::string modes;
    std::string byte;
    std::string after;  // what the loop prints after the x's, for the input x's, byte, "yz"
    bool bracketed;     // the x's come out as a value of their own
  } cases[] = {
      {"delimiter", line_mode, "\r", "]Eyz", true},
      {"ignored", line_mode, "\n", "yz", false},
      {"NUL stored as 0x80", line_mode, std::string(1, '\0'), "\x80yz", false},
      {"Ctrl-Z", line_mode, "\x1A", "", false},
      {"level 7 masks", line_mode, "\xC1", "Ayz", false},
      {"level 7 masked delimiter", line_mode, "\x8D", "]Eyz", true},
      {"level 8 keeps bit 7", "SetLevel 8\n" + line_mode, "\xC1", "\xC1yz", false},
  };
  for (const Case& c : cases) {
    for (size_t k = 0; k < 40; ++k) {
      FileRun run(read_loop(c.modes), {100}, std::string(k, 'x') + c.byte + "yz");
      std::string printed(c.bracketed ? "[" : "E");
      printed.append(k, 'x').append(c.after);
      ASSERT_EQ(run.run(), printed) << c.name << " after " << k << " bytes";
    }
  }
  // A field of 16 bytes over a run of 40: pieces of its capacity.
  FileRun run(read_loop(line_mode), {16}, std::string(40, 'x'));
  EXPECT_EQ(run.run(), "[xxxxxxxxxxxxxxxx][xxxxxxxxxxxxxxxx]Exxxxxxxx");
}

TEST(ReadText, SeveralFieldsDelimitersAndTerminators) {
  struct Case {
    const char* name;
    std::string modes;
    std::string fields;
    std::string input;
    std::string printed;
  } cases[] = {
      // The terminator abandons field 3, which keeps its text; the next read goes on after it.
      {"terminator", "SetDelimiters ,\nSetTerminators {0D}\n", "1,2,3", "a,b\rc,d,e\r", "a|b|old|c|d|e|"},
      // Two fields from three values: the third is left for the next read, which meets the end.
      {"more values than fields", "SetDelimiters ;\n", "1,2", "a;b;c", "a|b|old|Ec"},
  };
  for (const Case& c : cases) {
    const std::string read = "ReadText " + c.fields + "\nPrint 1,\"|\\0,2,\"|\\0,3,\"|\\0\n";
    FileRun run(c.modes + read + read + "Stop\n64: Print \"E\\0,1\n", {5, 5, 5}, c.input);
    testing::set_field(run.m, 3, "old");
    EXPECT_EQ(run.run(), c.printed) << c.name;
  }
}

// StoreNulAs says what a NUL (as masked) is stored as; kept, the field holds more than its
// text, and TakeText writes every byte read. Each read takes the mode in force when it reads.
TEST(ReadText, NulStoredAsStoreNulAsSays) {
  const std::string spread = [] {
    std::string s(100, 'x');
    for (size_t i = 3; i < s.size(); i += 17) s[i] = '\0';
    return s;
  }();
  struct Case {
    const char* name;
    std::string modes;
    std::string input;
    std::string written;
  } cases[] = {
      {"as 80 when the program starts", "SetLevel 8\n", std::string("a\0b\r\0\r", 6), "a\x80" "b|\x80|"},
      {"kept", "SetLevel 8\nStoreNulAs {00}\n", std::string("a\0b\r\0\r\0c", 8), std::string("a\0b|\0|\0c", 8)},
      {"kept in a long run", "SetLevel 8\nStoreNulAs {00}\n", spread + "\r", spread + "|"},
      {"80 at level 7 is masked to a kept NUL", "StoreNulAs {00}\n", "\x80x\xC1\r", std::string("\0xA|", 4)},
      {"a NUL delimiter still ends the field", "SetLevel 8\nStoreNulAs {00}\nSetDelimiters {00}\n",
       std::string("ab\0c", 4), "ab|c"},
  };
  for (const Case& c : cases) {
    FileRun run("SetDelimiters {0D}\n" + c.modes +
                    "1: ReadText 1\n"
                    "TakeText 1,5\n"
                    "WriteText \"|\\0\n"
                    "Goto @1\n"
                    "64: TakeText 1,5\n"
                    "Stop\n",
                {200}, c.input);
    run.run();
    EXPECT_EQ(run.dir.read("out"), c.written) << c.name;
  }
  // The table of byte actions follows the mode from one read to the next.
  FileRun run("SetLevel 8\nSetDelimiters {0D}\nStoreNulAs {00}\nReadText 1\nTakeText 1,5\n"
              "StoreNulAs {80}\nReadText 1\nTakeText 1,5\nStop\n",
              {10}, std::string("a\0\r\0b\r", 6));
  run.run();
  EXPECT_EQ(run.dir.read("out"), std::string("a\0\x80" "b", 4));
}

// PeekByte tells the byte the next ReadText takes first, passing over the bytes it drops, and
// -1 where it would meet the end; it takes nothing else, so that the read after it reads as
// it would have without it (a Ctrl-Z included).
TEST(ReadText, PeekByteTellsWhatTheNextReadTakes) {
  struct Case {
    const char* name;
    std::string modes;
    std::string input;
    int32_t peeked;
    std::string printed;  // by the read after it: [value], or E at the end of the input
    int32_t end_byte;     // what ended that read
  } cases[] = {
      {"a byte of the line", "", "ab\r", 'a', "[ab]", 13},
      {"ignored bytes passed over", "", "\n\nab", 'a', "Eab", -1},
      {"a delimiter is not taken", "", "\rab", 13, "[]", 13},
      {"the end of the input", "", "", -1, "E", -1},
      {"only ignored bytes before the end", "", "\n\n\n", -1, "E", -1},
      {"a Ctrl-Z that ends the input is left to the read", "", "\x1A" "ab", -1, "E", 26},
      {"a kept Ctrl-Z is a byte", "KeepCtrlZ\n", "\x1A" "ab\r", 26, "[\x1A" "ab]", 13},
      {"as masked at level 7", "SetLevel 7\n", "\xC1\r", 'A', "[A]", 13},
      {"ignored bytes across the buffer's end", "", std::string(300000, '\n') + "z", 'z', "Ez", -1},
  };
  for (const Case& c : cases) {
    FileRun run("SetLevel 8\nSetDelimiters {0D}\nSetIgnored {0A}\n" + c.modes +
                    "PeekByte 5\n"
                    "ReadText 1\n"
                    "GetEndByte 6\n"
                    "Print \"[\\0,1,\"]\\0\n"
                    "Stop\n"
                    "64: GetEndByte 6\n"
                    "Print \"E\\0,1\n"
                    "Stop\n",
                {10}, c.input);
    EXPECT_EQ(run.run(), c.printed) << c.name;
    EXPECT_EQ(counter(run.m, 5), c.peeked) << c.name;
    EXPECT_EQ(counter(run.m, 6), c.end_byte) << c.name;
  }
}

TEST(ReadBlock, CountsBytesAndEndsAtTheEnd) {
  FileRun run(
      "1: ReadBlock 1\n"
      "Print \"[\\0,1,\"]\\0\n"
      "Goto @1\n"
      "64: Stop\n",
      {10}, "0123456789abcd");
  std::string printed = run.run();
  // The second read leaves the older bytes after the four new ones: no NUL is written.
  EXPECT_EQ(printed, "[0123456789][abcd456789]");
  EXPECT_EQ(counter(run.m, 50), 0);
  EXPECT_FALSE(run.m.io->end_of_file);
}

TEST(ReadBlock, CopiesBytesUnchangedAndStopsWithoutALabel) {
  const std::string input("\x1A\0\x8D\r\n", 5);
  FileRun run("ReadBlock 1\nReadBlock 1\nPrint \"not reached\\0\n", {8}, input);
  EXPECT_EQ(run.run(), "");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field_data(run.m, 0)), 5), input);
  EXPECT_EQ(counter(run.m, 50), 0);
  EXPECT_TRUE(run.m.stop_requested);
  EXPECT_TRUE(run.m.io->end_of_file);  // stays set when the run stops
}

TEST(ReadText, EndOfTheSecondFileGoesToLabel35OrStops) {
  for (bool with_label : {true, false}) {
    FileRun run(std::string("OpenSecond 2\nSelectSecond\n1: ReadText 1\nGoto @1\n64: Print \"64\\0\n") +
                    (with_label ? "35: Print \"35\\0\n" : "") + "Stop\n",
                {5, 200}, "x");
    run.dir.write("second", "abc");
    testing::set_field(run.m, 2, run.dir.file("second"));
    EXPECT_EQ(run.run(), with_label ? "35" : "");
    EXPECT_EQ(field(run.m, 1), "abc");
  }
}

TEST(ReadModes, LevelOtherThan7Or8IsAStatementError) {
  FileRun run("SetLevel 9\n", {5}, "");
  testing::Outcome out = run.run_to_end();
  testing::expect_statement_error(out, "Level must be 7 or 8", Op::SetLevel, "9]");
}

TEST(ReadText, TheSecondFileMissingIsAStatementError) {
  for (const char* statement : {"ReadText 1", "ReadBlock 1", "GetPosition 1", "SetPosition 1", "WriteTextToInput 1"}) {
    FileRun run(std::string("SelectSecond\n") + statement + "\n", {5}, "abc");
    testing::Outcome out = run.run_to_end();
    EXPECT_EQ(out.exit_status, 1) << statement;
    EXPECT_NE(out.output.find(testing::on_console("No second file is open:\r\n[")), std::string::npos)
        << statement << out.output;
  }
}

}  // namespace
}  // namespace hewcut
