#include "platform/copy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/harness.h"

namespace hewcut::platform {
namespace {

using hewcut::testing::pattern_bytes;
using hewcut::testing::TempDir;

// A part of a file copied inside the kernel lands at the output's position, and the input's own
// position stays where it was: the caller keeps it.
TEST(CopyInKernel, CopiesAPartFromAnOffset) {
  struct Case {
    const char* reason;
    int64_t from;
    uint64_t size;
    size_t expected;  // bytes copied
  } cases[] = {
      {"a part inside the file, at another place in its pages than the output's (through a pipe)", 1000, 70000, 70000},
      {"at the same place in its pages as the output's (by reference where the file system copies so)", 4, 70000, 70000},
      {"more than the pipe holds at once", 1000, 2500000, 2500000},
      {"a part that runs past the end stops at the end", 2990000, 50000, 10000},
      {"from the end on there is nothing", 3000000, 100, 0},
      {"nothing asked, nothing copied", 5, 0, 0},
  };
  const std::string bytes = pattern_bytes(3000000, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    dir.write("in", bytes);
    dir.write("out", "head");
    const int in = ::open(dir.file("in").c_str(), O_RDONLY);
    const int out = ::open(dir.file("out").c_str(), O_WRONLY);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::lseek(in, 17, SEEK_SET), 17);
    ASSERT_EQ(::lseek(out, 4, SEEK_SET), 4);
    uint64_t copied = 99;
    EXPECT_EQ(copy_in_kernel(in, c.from, out, c.size, &copied), CopyFailure::kNone);
    EXPECT_EQ(copied, c.expected);
    EXPECT_EQ(::lseek(in, 0, SEEK_CUR), 17) << "the input's position moved";
    EXPECT_EQ(::lseek(out, 0, SEEK_CUR), static_cast<off_t>(4 + c.expected));
    ::close(in);
    ::close(out);
    EXPECT_TRUE(dir.read("out") == "head" + bytes.substr(static_cast<size_t>(c.from), c.expected));
  }
}

// Where the kernel will not copy between two files, nothing is copied and the caller is told
// so; copy_to_end then takes the ordinary way. An output opened for appending is one such pair.
TEST(CopyInKernel, RefusedPairsAreLeftToTheOrdinaryWay) {
  TempDir dir;
  const std::string bytes = pattern_bytes(300000, 4);
  dir.write("in", bytes);
  dir.write("out", "head");
  const int in = ::open(dir.file("in").c_str(), O_RDONLY);
  const int out = ::open(dir.file("out").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  uint64_t copied = 99;
  EXPECT_EQ(copy_in_kernel(in, 0, out, bytes.size(), &copied), CopyFailure::kRefused);
  EXPECT_EQ(copied, 0u);
  EXPECT_EQ(dir.read("out"), "head");
  ASSERT_EQ(::lseek(in, 1000, SEEK_SET), 1000);
  EXPECT_EQ(copy_to_end(in, out, &copied), CopyFailure::kNone);
  EXPECT_EQ(copied, bytes.size() - 1000);
  ::close(in);
  ::close(out);
  EXPECT_EQ(dir.read("out"), "head" + bytes.substr(1000));
}

// An output opened for reading only: the kernel refuses the pair, and the ordinary way's write
// fails, which is what the caller is told.
TEST(CopyInKernel, AnOutputThatTakesNoWritesFailsAsAWrite) {
  TempDir dir;
  dir.write("in", pattern_bytes(1000, 5));
  dir.write("out", "");
  const int in = ::open(dir.file("in").c_str(), O_RDONLY);
  const int out = ::open(dir.file("out").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  uint64_t copied = 0;
  EXPECT_EQ(copy_to_end(in, out, &copied), CopyFailure::kWrite);
  EXPECT_EQ(copied, 0u);
  ::close(in);
  ::close(out);
}

}  // namespace
}  // namespace hewcut::platform
