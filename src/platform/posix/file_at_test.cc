#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/harness.h"

namespace hewcut::platform {
namespace {

using hewcut::testing::pattern_bytes;
using hewcut::testing::TempDir;

// Bytes moved within a file land as a copy of the span would, whichever way they move and
// however the spans overlap and fall across the buffer's size: a move up that went from the
// start, or a move down from the end, would copy bytes it had already written over.
TEST(FileAt, MovingBytesWithinAFileCopiesTheSpanAsItWas) {
  struct Case {
    const char* reason;
    uint64_t from;
    uint64_t to;
    uint64_t length;
    size_t buffer;
  } cases[] = {
      {"down by less than the buffer, the spans overlapping", 2072, 48, 10000, 4096},
      {"down by more than the span, apart", 9000, 10, 3000, 1000},
      {"up by less than the buffer, the spans overlapping", 48, 2072, 10000, 4096},
      {"up by one byte, a buffer that does not divide the length", 100, 101, 9999, 700},
      {"up past the file's end: the file grows", 5000, 12000, 7000, 4096},
      {"a buffer of one byte", 3, 1, 50, 1},
      {"nowhere", 500, 500, 1000, 64},
      {"nothing", 500, 10, 0, 64},
  };
  const std::string bytes = pattern_bytes(15000, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    dir.write("f", bytes);
    const int handle = ::open(dir.file("f").c_str(), O_RDWR);
    ASSERT_GE(handle, 0);
    std::vector<char> buffer(c.buffer);
    EXPECT_TRUE(move_within_file(handle, c.from, c.to, c.length, buffer.data(), buffer.size()));
    ::close(handle);
    std::string expected = bytes;
    if (expected.size() < c.to + c.length) expected.resize(c.to + c.length);
    expected.replace(c.to, c.length, bytes.substr(c.from, c.length));
    EXPECT_TRUE(dir.read("f") == expected);
  }
}

// A read at an offset takes all the bytes asked for or fails, as does a move whose span runs
// past the end; a write at an offset lands there, over what the file held.
TEST(FileAt, AReadPastTheEndFailsAndAWriteLandsAtItsOffset) {
  TempDir dir;
  dir.write("f", "0123456789");
  const int handle = ::open(dir.file("f").c_str(), O_RDWR);
  ASSERT_GE(handle, 0);
  char got[6] = {};
  EXPECT_TRUE(read_whole_at(handle, 4, got, 6));
  EXPECT_EQ(std::string(got, 6), "456789");
  EXPECT_FALSE(read_whole_at(handle, 5, got, 6));
  char buffer[4];
  EXPECT_FALSE(move_within_file(handle, 8, 0, 4, buffer, sizeof buffer));
  EXPECT_TRUE(write_file_at(handle, 2, "ab", 2));
  EXPECT_TRUE(write_file_at(handle, 12, "cd", 2));
  ::close(handle);
  EXPECT_EQ(dir.read("f"), std::string("01ab456789\0\0cd", 14));
}

}  // namespace
}  // namespace hewcut::platform
