/*
 * Tries the host call helpers on what the kernel really offers: a pipe, device files, directories
 * and links. Only the retry helper is given a made-up call, since a signal cannot be timed
 * reliably. Most tests run a table whose rows carry a reason, printed when that row fails.
 */
#include "platform/host_calls.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/names.h"
#include "tests/harness.h"

namespace hewcut::platform {
namespace {

TEST(RetryInterruptedTest, RepeatsOnlyWhatASignalInterrupted) {
  struct Case {
    const char* reason;
    int failures_first;  // calls that fail before one succeeds
    int error;           // errno of those failures
    int expected_calls;
    int expected_result;
  };
  const Case cases[] = {
      {"a call that succeeds is made once", 0, 0, 1, 7},
      {"interrupted calls are made again until one succeeds", 3, EINTR, 4, 7},
      {"another failure is returned at once", 2, EIO, 1, -1},
  };
  for (const Case& c : cases) {
    int calls = 0;
    const int result = retry_interrupted([&] {
      // The counter goes up even on a failing call, so it ends as the number of calls made. With
      // three EINTR failures, calls 1 to 3 return -1 and the fourth returns 7; with EIO the first
      // -1 is final.
      if (calls++ < c.failures_first) {
        errno = c.error;
        return -1;
      }
      return 7;
    });
    EXPECT_EQ(result, c.expected_result) << c.reason;
    EXPECT_EQ(calls, c.expected_calls) << c.reason;
  }
}

TEST(WriteAllTest, WritesEveryByteOrSaysWhy) {
  // More than a pipe holds, read on the other side while it is written.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string bytes = testing::pattern_bytes(1 << 20);
  std::string received;
  // Without this thread, write_all would block forever once the pipe was full.
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<size_t>(n));
  });
  EXPECT_TRUE(write_all(ends[1], bytes.data(), bytes.size(), WriteFaults::kNone));
  ::close(ends[1]);
  // The reader's loop ends only when read returns 0, which needs the write end closed: joining
  // before that close would hang.
  reader.join();
  ::close(ends[0]);
  // Compared as a bool, so that a mismatch prints two sizes and not a megabyte of bytes.
  EXPECT_TRUE(received == bytes) << "received " << received.size() << " of " << bytes.size() << " bytes";

  struct Case {
    const char* reason;
    const char* path;
    int flags;
    int error;
  };
  // Both files open without trouble, so the refusal comes from the write itself.
  const Case refusals[] = {
      {"a full device", "/dev/full", O_WRONLY, ENOSPC},
      {"a handle open for reading only", "/dev/null", O_RDONLY, EBADF},
  };
  for (const Case& c : refusals) {
    const int fd = ::open(c.path, c.flags);
    ASSERT_GE(fd, 0) << c.path;
    // Cleared so that an error left from an earlier call cannot pass for the expected one.
    errno = 0;
    EXPECT_FALSE(write_all(fd, "x", 1, WriteFaults::kNone)) << c.reason;
    EXPECT_EQ(errno, c.error) << c.reason;
    ::close(fd);
  }
}

TEST(RegularPathTest, OnlyOrdinaryFilesAndLinksToThem) {
  testing::TempDir dir;
  dir.write("file", "x");
  ASSERT_EQ(::mkdir(dir.file("dir").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(dir.file("file").c_str(), dir.file("to-file").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("dir").c_str(), dir.file("to-dir").c_str()), 0);
  // The target is never made: the link itself exists, but following it fails.
  ASSERT_EQ(::symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
  struct Case {
    const char* reason;
    std::string path;
    bool regular;
  };
  const Case cases[] = {
      {"an ordinary file", dir.file("file"), true},
      {"a link to an ordinary file", dir.file("to-file"), true},
      {"a directory", dir.file("dir"), false},
      {"a link to a directory", dir.file("to-dir"), false},
      {"a link to nothing", dir.file("dangling"), false},
      {"a device", "/dev/null", false},
      {"nothing", dir.file("missing"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_regular_path(c.path), c.regular) << c.reason;
}

TEST(JoinPathTest, OneSeparatorBetweenDirectoryAndName) {
  struct Case {
    const char* reason;
    const char* dir;
    const char* expected;
  };
  const Case cases[] = {
      {"a separator is put between", "/usr/bin", "/usr/bin/hewcut"},
      {"a directory's own separator is not doubled", "/usr/bin/", "/usr/bin/hewcut"},
      {"the root", "/", "/hewcut"},
      {"a relative directory", "bin", "bin/hewcut"},
      {"no directory: the name alone", "", "hewcut"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_path(c.dir, "hewcut"), c.expected) << c.reason;
}

}  // namespace
}  // namespace hewcut::platform
