/*
 * Runs short scripts through the interpreter and checks what the open and position commands leave
 * behind: counters, field contents, files on disk, messages and exit status. Several tests build a
 * FileRun from a script, the field capacities and the input's text, then set counters or fields
 * and run it. The others assemble a machine themselves, open the run's input and output, run, and
 * close the files. Values put into m.counters count from 0 while scripts and counter() count from
 * 1, so counters[2] is the script's counter 3.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "io/io_state.h"
#include "io/stream.h"
#include "tests/test_support.h"
#include "registers/fields.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::counter;
using testing::field;
using testing::FileRun;
using testing::on_console;

// Text and block reads share one position, so each must go on from the last byte delivered, not
// from where the buffer ends: 10 bytes of text and a block of 24000 give 24010.
TEST(Positions, NextByteOfTheTextPathAndOfTheBlockPath) {
  std::string input;
  for (int i = 0; i < 30000; ++i) input.push_back(static_cast<char>('a' + i % 26));
  FileRun run(
      "ReadText 1\n"
      "GetPosition 1\n"     // 10, although the buffer holds more
      "ReadBlock 2\n"       // the block path goes on from there
      "GetPosition 2\n"     // 24010
      "SetPosition 3\n"     // 12000
      "ReadBlock 1\n"
      "GetPosition 4\n"     // 12010
      "ReadText 3\n"        // the text path after a block read
      "SetPosition 5\n"     // beyond the end: accepted
      "GetPosition 6\n"
      "ReadText 1\n"
      "Print \"not reached\\0\n"
      "64: Print \"end\\0\n",
      {10, 24000, 5}, input);
  run.m.counters[2] = 12000;
  // This lies past the 30000 bytes of input. The move itself succeeds, and only the ReadText after
  // it meets the end and goes on at label 64, which prints "end".
  run.m.counters[4] = 40000;
  EXPECT_EQ(run.run(), "end");
  EXPECT_EQ(counter(run.m, 1), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field_data(run.m, 1)), 5), input.substr(10, 5));
  EXPECT_EQ(counter(run.m, 2), 24010);
  EXPECT_EQ(counter(run.m, 4), 12010);
  EXPECT_EQ(field(run.m, 3), input.substr(12010, 5));
  EXPECT_EQ(counter(run.m, 6), 40000);
}

// The three bytes written replace the start of the input and move the position to 3. Going back to
// 1 must then read "bc" from the new bytes, not "12" from the old ones.
TEST(Positions, GetPositionWritesPendingOutputFirst) {
  FileRun run("WriteTextToInput \"abc\\0\nGetPosition 1\nSetPosition 2\nReadText 1\n", {2}, "0123456");
  run.m.counters[1] = 1;
  run.run();
  EXPECT_EQ(counter(run.m, 1), 3);
  EXPECT_EQ(field(run.m, 1), "bc");
  EXPECT_EQ(run.dir.read("in"), "abc3456");
}

// Seen from position 0, the counter value -1 could name 4 GiB - 1 or -1. The nearer is -1, which
// is refused, and the message shows the counter's value as it stands.
TEST(Positions, NegativeOffsetIsOutOfBounds) {
  for (int32_t value : {-1, -100000}) {
    FileRun run("SetPosition 1\n", {2}, "0123");
    run.m.counters[0] = value;
    testing::Outcome out = run.run_to_end();
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_EQ(out.output, on_console("\r\nFile position " + std::to_string(value) + " is out of bounds.\r\n"));
  }
}

TEST(Positions, FilesBeyond4GiBWorkThroughTheLow32Bits) {
  testing::TempDir dir;
  const int64_t four_gib = int64_t{1} << 32;
  {
    // Both resize_file and an fstream opened with in and out need a file that exists, so an empty
    // one is made first.
    std::ofstream(dir.file("big"), std::ios::binary).close();
    std::filesystem::resize_file(dir.file("big"), static_cast<uintmax_t>(four_gib + 64));
    std::fstream big(dir.file("big"), std::ios::binary | std::ios::in | std::ios::out);
    // ABCD ends right before the 4 GiB mark and EFGH begins on it, so the six bytes read from here
    // cross the mark.
    big.seekp(four_gib - 4);
    big.write("ABCDEFGH", 8);
    ASSERT_TRUE(big.good()) << "no file of 4 GiB here";
  }
  FullMachine m;
  testing::assemble(m,
                    "SetPosition 1\n"   // 2 GiB - 1
                    "SetPosition 2\n"   // 0xFFFFFFFC: 4 GiB - 4, the nearest such offset
                    "ReadText 1\n"      // across the 4 GiB mark
                    "GetPosition 3\n"   // low 32 bits of 4 GiB + 2
                    "SetPosition 4\n"   // 0xFFFFFFFE: back before the mark
                    "ReadText 2\n"
                    "SetPosition 3\n"   // forward again past it
                    "ReadText 2\n"
                    "GetPosition 5\n");
  testing::lay_out_fields(m, {6, 2});
  // This first move is needed: from position 0 the next value would name -4, which is out of
  // bounds. From 2 GiB - 1, the offset 4 GiB - 4 is 2147483645 away and -4 is 2147483651 away, so
  // the former wins.
  m.counters[0] = 0x7FFFFFFF;
  m.counters[1] = static_cast<int32_t>(0xFFFFFFFCu);
  // From 4 GiB + 2 the nearest offset is 4 GiB - 2, four bytes back. The read there takes "CD",
  // which the last read replaces with "GH".
  m.counters[3] = static_cast<int32_t>(0xFFFFFFFEu);
  ASSERT_TRUE(open_run_input(m, dir.file("big")));
  ASSERT_EQ(open_run_output(m, "nul"), "");
  testing::run_here(m);
  EXPECT_EQ(field(m, 1), "ABCDEF");
  EXPECT_EQ(counter(m, 3), 2);
  EXPECT_EQ(counter(m, 5), 4);
  EXPECT_EQ(field(m, 2), "GH");
  EXPECT_EQ(stream_position(m, m.io->fi), four_gib + 4);
  close_run_files(m);
}

TEST(OpenOutput, AutomaticNamesFromTheRunsOutputName) {
  struct Case {
    const char* model;
    int16_t first_number;
    std::vector<std::string> names;
  } cases[] = {
      {"A.B", 2, {"A2.B", "A3.B"}},
      {"NOEXT", 2, {"NOEXT2", "NOEXT3"}},
      {"REPORT.TXT", 9, {"REPORT9.TXT", "REPORT10.TXT"}},
      {"BIGLOGFILE.DAT", 9, {"BIGLOGF9.DAT", "BIGLOG10.DAT"}},
      {"Q:\\OUT\\PIECE.TXT", 2, {"Q:\\OUT\\2.TXT", "Q:\\OUT\\3.TXT"}},  // cut through the directory
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("OUT")));
    testing::set_environment("HEWCUT_DRIVE_Q", dir.path());
    FullMachine m;
    testing::assemble(m, "OpenOutput\nWriteText \"one\\0\nOpenOutput\nWriteText \"two\\0\n");
    m.io->piece_number = c.first_number;
    // Names without a drive are relative, so they land in this case's own directory.
    std::filesystem::current_path(dir.path());
    ASSERT_TRUE(open_run_input(m, "nul"));
    ASSERT_EQ(open_run_output(m, c.model), "");
    testing::run_here(m);
    close_run_files(m);
    std::string where = c.names[0].find('\\') != std::string::npos ? "OUT/" : "";
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    auto last = [](const std::string& n) { return n.substr(n.rfind('\\') + 1); };
    EXPECT_EQ(dir.read(where + last(c.names[0])), "one") << c.model;
    EXPECT_EQ(dir.read(where + last(c.names[1])), "two") << c.model;
    EXPECT_EQ(m.io->piece_number, c.first_number + 2);
    // Leaves the directory before dir is destroyed, since a current directory cannot be removed on
    // every platform.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    testing::unset_environment("HEWCUT_DRIVE_Q");
  }
}

TEST(OpenOutput, NulDiscardsAndTheFinishedPieceIsComplete) {
  FileRun run(
      "WriteText \"first\\0\n"
      "OpenOutput \"NUL\\0\n"
      "WriteText \"gone\\0\n"
      "OpenOutput 1\n"
      "WriteText \"third\\0\n",
      {100}, "");
  // Longer than "third", so a file opened without being emptied would show a leftover tail.
  run.dir.write("existing", "old contents, longer");
  testing::set_field(run.m, 1, run.dir.file("existing"));
  run.run();
  EXPECT_EQ(run.dir.read("out"), "first");
  EXPECT_EQ(run.dir.read("existing"), "third");  // emptied, then written
}

TEST(OpenFiles, FailuresToOpen) {
  struct Case {
    const char* statement;
    const char* name;
    const char* reason;
  } cases[] = {
      {"OpenSecond \"%s\\0", "missing", "No such file or directory"},  // must exist
      {"OpenOutput \"%s\\0", "nodir/piece", "No such file or directory"},
#ifndef _WIN32
      {"OpenOutput \"%s\\0", "prn", "No such file or directory"},  // no printer device on this host
      {"OpenSecond \"%s\\0", "R:NAME", "No such file or directory"},  // an unmapped drive
      {"OpenOutput \"%s\\0", "/dev/full", "it is not a regular file"},  // a device not named as one
#endif
  };
  // A mapping inherited from the environment would give R: a directory and change the expected
  // failure.
  testing::unset_environment("HEWCUT_DRIVE_R");
  for (const Case& c : cases) {
    std::string statement = c.statement;
    statement.replace(statement.find("%s"), 2, c.name);
    FileRun run(statement + "\n", {2}, "");
    testing::Outcome out = run.run_to_end();
    EXPECT_EQ(out.exit_status, 1) << statement;
    EXPECT_EQ(out.output, on_console(std::string("Error in opening ") + c.name + ": " + c.reason + "\r\n")) << statement;
  }
}

// The name is given in capitals while the file on disk is in lower case, so the open must also
// find it regardless of case. second_name keeps the spelling the script gave.
TEST(OpenSecond, LongNamesAreNotCut) {
  testing::TempDir dir;
  std::string deep = dir.path();
  for (int i = 0; i < 6; ++i) {
    deep += "/directory" + std::to_string(i);
    ASSERT_TRUE(std::filesystem::create_directory(deep));
  }
  std::ofstream(deep + "/second.txt") << "xyz";
  FullMachine m;
  testing::assemble(m, "OpenSecond 1\nSelectSecond\nReadText 2\nSelectInput\nReadText 3\n");
  testing::lay_out_fields(m, {300, 3, 3});
  testing::set_field(m, 1, deep + "/SECOND.TXT");
  dir.write("in", "abc");
  ASSERT_TRUE(open_run_input(m, dir.file("in")));
  ASSERT_EQ(open_run_output(m, "nul"), "");
  testing::run_here(m);
  close_run_files(m);
  EXPECT_EQ(m.io->second_name, deep + "/SECOND.TXT");
  EXPECT_EQ(field(m, 2), "xyz");
  EXPECT_EQ(field(m, 3), "abc");
  EXPECT_TRUE(m.io->f2.is_open());  // the second file stays open into later runs
  // Closed before its directory goes: a file open on Windows keeps its directory from going.
  stream_close(m, m.io->f2);
}

}  // namespace
}  // namespace hewcut
