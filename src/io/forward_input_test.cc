// An input that reads only forward, positioned as a file: a pipe that a writer fills, read
// back over the bytes kept, forward past what was read, and refused further back than kept.
#include "io/forward_input.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <thread>

#include "platform/file.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::pattern_bytes;

#ifdef _WIN32
int make_pipe(int ends[2]) { return ::_pipe(ends, 65536, _O_BINARY); }
int write_some(int end, const char* data, size_t size) { return ::_write(end, data, static_cast<unsigned>(size)); }
void close_end(int end) { ::_close(end); }
#else
int make_pipe(int ends[2]) { return ::pipe(ends); }
int write_some(int end, const char* data, size_t size) { return static_cast<int>(::write(end, data, size)); }
void close_end(int end) { ::close(end); }
#endif

// A pipe whose writer sends `bytes` in the background and then closes it.
class FilledPipe {
 public:
  explicit FilledPipe(const std::string& bytes) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(make_pipe(ends), 0);
    read_end_ = ends[0];
    writer_ = std::thread([bytes, end = ends[1]] {
      size_t done = 0;
      while (done < bytes.size()) {
        const int n = write_some(end, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close_end(end);
    });
  }
  ~FilledPipe() {
    close_end(read_end_);
    writer_.join();
  }
  int handle() const { return read_end_; }

 private:
  int read_end_ = -1;
  std::thread writer_;
};

std::string read_some(ForwardInput& in, int handle, size_t size) {
  std::string got(size, '\0');
  size_t done = 0;
  while (done < size) {
    const int64_t n = in.read(handle, got.data() + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  got.resize(done);
  return got;
}

// Each step: seek to `to` (-1: none), then read `size` bytes, which must be the input's from
// there; or, with `refused`, the seek fails.
struct Step {
  const char* why;
  int64_t to;
  size_t size;
  bool refused = false;
};

TEST(ForwardInput, PositionsAsAFileOverTheBytesKept) {
  constexpr size_t kKept = 1000;
  constexpr int64_t kInput = 1 << 20;
  const std::string input = pattern_bytes(kInput, 5);
  const Step kSteps[] = {
      {"a first read", -1, 300},
      {"back to the start, all kept", 0, 700},
      {"on from the position, partly kept and partly read ahead", 500, 400},
      {"ahead of what was read: the bytes between are read and dropped", 400000, 100},
      {"back over the dropped bytes, as far as the bytes kept go", 400100 - kKept, 600},
      {"reads across where the ring wraps", 700000, 200000},
      {"back as far as the bytes kept go after them", 900000 - kKept, 10},
      {"further back than kept and read ahead", 900000 - kKept - static_cast<int64_t>(kHostRead) - 1, 0, true},
      {"the position stays where it was after a refusal", -1, 5},
      {"a read past the end returns what is left", kInput - 10, 50},
      {"at the end nothing more", -1, 10},
      {"back over the end's bytes", kInput - 500, 500},
  };
  FilledPipe pipe(input);
  ForwardInput in(kKept);
  int64_t at = 0;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.why);
    if (step.to >= 0) {
      ASSERT_EQ(in.seek(pipe.handle(), step.to), !step.refused);
      if (step.refused) {
        EXPECT_EQ(platform::last_error(), "the input reads only forward, and the bytes there are no longer kept");
        continue;
      }
      at = step.to;
    }
    EXPECT_EQ(in.position(), at);
    const std::string got = read_some(in, pipe.handle(), step.size);
    const size_t from = static_cast<size_t>(at);
    EXPECT_EQ(got, from < input.size() ? input.substr(from, step.size) : "");
    at += static_cast<int64_t>(got.size());
    EXPECT_EQ(in.position(), at);
  }
}

// A read larger than the ring keeps its last bytes; a seek forward past the end of the input
// leaves the position there, where reads find nothing, and back is still allowed.
TEST(ForwardInput, LargeReadsAndAnEndMetBySeeking) {
  const size_t ring = 100 + kHostRead;
  const std::string input = pattern_bytes(3 * ring, 9);
  FilledPipe pipe(input);
  ForwardInput in(100);
  const int64_t first = static_cast<int64_t>(2 * ring);
  EXPECT_EQ(read_some(in, pipe.handle(), 2 * ring), input.substr(0, 2 * ring));
  EXPECT_FALSE(in.seek(pipe.handle(), first - static_cast<int64_t>(ring) - 1));
  ASSERT_TRUE(in.seek(pipe.handle(), first - static_cast<int64_t>(ring)));
  EXPECT_EQ(read_some(in, pipe.handle(), 200), input.substr(ring, 200));
  const int64_t past = static_cast<int64_t>(input.size()) + 1000;
  ASSERT_TRUE(in.seek(pipe.handle(), past));
  EXPECT_EQ(in.position(), past);
  EXPECT_EQ(read_some(in, pipe.handle(), 10), "");
  EXPECT_EQ(in.read_from_host(), static_cast<int64_t>(input.size()));
  ASSERT_TRUE(in.seek(pipe.handle(), static_cast<int64_t>(input.size()) - 50));
  EXPECT_EQ(read_some(in, pipe.handle(), 100), input.substr(input.size() - 50));
}

// Bytes that went elsewhere (a piece the kernel moved them into) are not kept, so no seek goes
// back into them, until the last of them are kept again; reading then goes on after them.
TEST(ForwardInput, BytesPassedAreKeptOnlyOnceGivenBack) {
  const std::string input = pattern_bytes(600000, 3);
  FilledPipe pipe(input);
  ForwardInput in(1000);
  EXPECT_EQ(read_some(in, pipe.handle(), 5000), input.substr(0, 5000));
  // On to where the reads from the pipe came; the next 200000 bytes are taken from the pipe by
  // someone else.
  const int64_t base = in.read_from_host();
  ASSERT_TRUE(in.seek(pipe.handle(), base));
  std::string elsewhere(200000, '\0');
  size_t taken = 0;
  while (taken < elsewhere.size()) {
    const int64_t n = platform::read_file(pipe.handle(), elsewhere.data() + taken, elsewhere.size() - taken);
    ASSERT_GT(n, 0);
    taken += static_cast<size_t>(n);
  }
  EXPECT_TRUE(elsewhere == input.substr(static_cast<size_t>(base), 200000));
  in.passed(elsewhere.size());
  const int64_t end = base + 200000;
  EXPECT_EQ(in.position(), end);
  EXPECT_FALSE(in.seek(pipe.handle(), end - 1)) << "a byte passed is not kept";
  EXPECT_FALSE(in.seek(pipe.handle(), base - 1)) << "nor one before them";
  in.keep_again(reinterpret_cast<const uint8_t*>(elsewhere.data()) + 150000, 50000);
  ASSERT_TRUE(in.seek(pipe.handle(), end - 50000));
  EXPECT_EQ(read_some(in, pipe.handle(), 60000), input.substr(static_cast<size_t>(end - 50000), 60000))
      << "the bytes given back, then the pipe's";
  EXPECT_FALSE(in.seek(pipe.handle(), end - 50001)) << "no byte before those given back";
  read_some(in, pipe.handle(), input.size());  // the rest, so that the writer ends
}

}  // namespace
}  // namespace hewcut
