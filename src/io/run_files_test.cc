/*
 * Checks opening, emptying, buffering and closing of fi and fo against real files in a temporary
 * directory, with the machine's io state carrying the streams between the calls.
 */
#include "io/run_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "io/io_state.h"
#include "io/stream.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::TempDir;

TEST(RunFiles, InputMustExistAndOpenForWriting) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("sub")));
  FullMachine m;
  EXPECT_FALSE(open_run_input(m, dir.file("missing")));
  EXPECT_FALSE(open_run_input(m, dir.file("sub")));
  EXPECT_FALSE(open_run_input(m, "prn"));
  dir.write("in.txt", "abc");
  // Set beforehand, so the check after the open shows that the open itself selects the input.
  m.io->second_selected = true;
  // Written as in.txt: the open must succeed although the case differs.
  ASSERT_TRUE(open_run_input(m, dir.file("IN.TXT")));
  EXPECT_FALSE(m.io->second_selected);
  EXPECT_EQ(dir.read("in.txt"), "abc");  // opened, never emptied
  close_run_files(m);
  EXPECT_FALSE(m.io->fi.is_open());
}

TEST(RunFiles, OutputIsCreatedOrEmptiedAndFlushedOnClose) {
  TempDir dir;
  dir.write("out.001", "old contents");
  FullMachine m;
  ASSERT_TRUE(open_run_input(m, "nul"));
  ASSERT_EQ(open_run_output(m, dir.file("OUT.001")), "");
  EXPECT_EQ(m.io->output_name, dir.file("OUT.001"));
  EXPECT_EQ(dir.read("out.001"), "");
  const uint8_t text[] = {'h', 'i', 0, '!'};
  // Four bytes don't fill a kFlushStep buffer, so put_text keeps them pending until the close
  // writes them.
  stream_put(m, m.io->fo, text, sizeof text);
  EXPECT_EQ(dir.read("out.001"), "");  // still in the buffer
  close_run_files(m);
  // The explicit length keeps the zero byte and the '!'; without it the expected text would end
  // after "hi".
  EXPECT_EQ(dir.read("out.001"), std::string("hi\0!", 4));
  EXPECT_EQ(open_run_output(m, dir.file("nodir/x")), "No such file or directory");
#ifndef _WIN32
  EXPECT_NE(open_run_output(m, "aux"), "");  // no such device on this host; Windows has one
#endif
}

}  // namespace
}  // namespace hewcut
