// A stream of 20 GiB split from standard input, read once as it comes: its pieces are its bytes
// in order, and the program's memory is the same as for a stream of 64 MiB. Each piece is
// checked and removed once -v names it complete, so the test needs little disk; it moves
// 20 GiB through a pipe and the file system's cache, and runs only when HEWCUT_LARGE_TESTS=1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut::testing {
namespace {

constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;
constexpr unsigned kTimeLimitSeconds = 3000;

// Byte n of the stream: the bytes of the 64-bit word n / 8, which is the word's own number, so
// that a byte lost, repeated or moved shows at once.
void fill(uint64_t from, uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint64_t at = from + i;
    data[i] = static_cast<uint8_t>((at / 8) >> (8 * (at % 8)));
  }
}

// Fast for the aligned bulk: whole words.
void fill_words(uint64_t from, uint8_t* data, size_t size) {
  if (from % 8 != 0 || size % 8 != 0) return fill(from, data, size);
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t word = (from + i) / 8;
    std::memcpy(data + i, &word, 8);
  }
}

// The largest the process's resident memory has been so far (VmHWM), in KiB; 0 when it cannot
// be read (the process has ended). Taken from the program itself, after its exec: the peak its
// parent's accounting gives would hold the memory of the test it was forked from.
long peak_so_far(pid_t pid) {
  std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (status == nullptr) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

struct Result {
  int status = -1;
  long peak_kib = 0;  // the program's peak as last seen, when it named its last piece but one
  uint64_t checked = 0;  // bytes of pieces found equal to the stream's
  std::string failure;   // the first difference, if any
};

// Splits a generated stream of `size` bytes into pieces of `piece` bytes from standard input,
// checking and removing each piece as it is named.
Result split_stream(const TempDir& dir, uint64_t size, uint64_t piece) {
  Result r;
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) {
    r.failure = "pipe failed";
    return r;
  }
  const pid_t program = ::fork();
  if (program == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    exec_in_child(program_path(), {"-v", "-b", std::to_string(piece), "-"}, {}, kTimeLimitSeconds);
  }
  ::close(in[0]);
  ::close(out[1]);
  const pid_t generator = ::fork();
  if (generator == 0) {
    ::close(out[0]);
    std::vector<uint8_t> block(kMiB);
    for (uint64_t at = 0; at < size;) {
      const size_t n = static_cast<size_t>(size - at < block.size() ? size - at : block.size());
      fill_words(at, block.data(), n);
      size_t done = 0;
      while (done < n) {
        const ssize_t w = ::write(in[1], block.data() + done, n - done);
        if (w <= 0) ::_exit(1);
        done += static_cast<size_t>(w);
      }
      at += n;
    }
    ::_exit(0);
  }
  ::close(in[1]);

  // The names come a line each; each piece is read back whole and compared.
  std::FILE* names = ::fdopen(out[0], "r");
  char line[4096];
  std::vector<uint8_t> got(kMiB), expected(kMiB);
  uint64_t at = 0;
  while (names != nullptr && std::fgets(line, sizeof line, names) != nullptr) {
    std::string name(line);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    // The program goes on after every piece but the last: its peak is read while it runs.
    if (const long seen = peak_so_far(program); seen > r.peak_kib && at + piece < size) r.peak_kib = seen;
    const std::string path = dir.file(name);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
      if (r.failure.empty()) r.failure = "piece " + name + " is not there";
      continue;
    }
    uint64_t length = 0;
    for (;;) {
      const ssize_t n = ::read(fd, got.data(), got.size());
      if (n <= 0) break;
      fill_words(at + length, expected.data(), static_cast<size_t>(n));
      if (std::memcmp(got.data(), expected.data(), static_cast<size_t>(n)) != 0 && r.failure.empty()) {
        r.failure = "piece " + name + " differs from the stream near byte " + std::to_string(at + length);
      }
      length += static_cast<uint64_t>(n);
    }
    ::close(fd);
    ::unlink(path.c_str());
    const uint64_t wanted = size - at < piece ? size - at : piece;
    if (length != wanted && r.failure.empty()) {
      r.failure = "piece " + name + " holds " + std::to_string(length) + " bytes, not " + std::to_string(wanted);
    }
    at += length;
  }
  if (names != nullptr) std::fclose(names);
  r.checked = at;
  int status = 0;
  if (::waitpid(program, &status, 0) == program && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  ::waitpid(generator, &status, 0);
  return r;
}

TEST(StreamLarge, TwentyGibibytesFromStandardInputInFlatMemory) {
  const char* enabled = std::getenv("HEWCUT_LARGE_TESTS");
  if (enabled == nullptr || std::string(enabled) != "1") {
    GTEST_SKIP() << "moving a 20 GiB stream takes minutes: set HEWCUT_LARGE_TESTS=1 to run it";
  }
  TempDir dir;
  constexpr uint64_t kSmall = 64 * kMiB + 12345;
  const Result small = split_stream(dir, kSmall, 8 * kMiB);
  ASSERT_EQ(small.failure, "");
  ASSERT_EQ(small.status, 0);
  ASSERT_EQ(small.checked, kSmall);

  constexpr uint64_t kLarge = 20 * kGiB + 12345;
  const Result large = split_stream(dir, kLarge, kGiB);
  EXPECT_EQ(large.failure, "");
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(large.checked, kLarge);
  std::printf("peak memory: %ld KiB for 64 MiB, %ld KiB for 20 GiB\n", small.peak_kib, large.peak_kib);
  // The same memory whatever the stream's length: a page or two of difference at most.
  ASSERT_GT(small.peak_kib, 0);
  EXPECT_LE(large.peak_kib, small.peak_kib + 256) << "64 MiB: " << small.peak_kib << " KiB, 20 GiB: " << large.peak_kib
                                                  << " KiB";
  EXPECT_TRUE(dir.list().empty());
}

}  // namespace
}  // namespace hewcut::testing
