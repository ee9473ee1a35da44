// Splitting a file larger than 4 GiB in size mode and in match mode: the positions of the
// splitting loops pass the 32-bit counters' range. The input is sparse (cheap to make); the
// pieces are real files, so each test needs about 9 GiB of free disk and runs only when
// HEWCUT_LARGE_TESTS=1 is set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace hewcut {
namespace {

using testing::program_path;
using testing::read_at;
using testing::run_program;
using testing::TempDir;

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
constexpr uint64_t kInputSize = 4 * kGiB + 512ull * 1024 * 1024;  // 4.5 GiB

// Where the input holds something other than zeros: a marker with 64 KiB of letters before
// it (a block of the match loop that starts among zeros would stop its search at the first
// NUL, so the marker must be reachable from a block that starts among the letters).
const std::vector<uint64_t> kMarkers = {1 * kGiB, 4 * kGiB + 100};
constexpr size_t kLead = 64 * 1024;
constexpr unsigned kTimeLimitSeconds = 1800;  // 9 GiB moved per run, slower in checking builds

void write_at(int fd, uint64_t offset, const std::string& bytes) {
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
}

uint64_t size_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

class LargeInput : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* enabled = std::getenv("HEWCUT_LARGE_TESTS");
    if (enabled == nullptr || std::string(enabled) != "1") {
      GTEST_SKIP() << "splitting a 4.5 GiB input needs about 5 GiB of disk: set HEWCUT_LARGE_TESTS=1 to run it";
    }
    const int fd = ::open(dir_.file("BIG.DAT").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kInputSize)), 0);
    for (uint64_t at : kMarkers) {
      write_at(fd, at - kLead, std::string(kLead, 'q'));
      write_at(fd, at, "MARK");
    }
    write_at(fd, kInputSize - 4, "TAIL");
    ::close(fd);
  }

  TempDir dir_;
};

TEST_F(LargeInput, SizeModeCutsPiecesOfTwoBillionBytes) {
  const uint64_t piece = 2000000000;
  const auto outcome = run_program(program_path(), {"BIG.DAT", "/ans=s," + std::to_string(piece) + ",n,,n"},
                                   dir_.path(), {}, {}, kTimeLimitSeconds);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.output;
  EXPECT_EQ(size_of(dir_.file("BIG.001")), piece);
  EXPECT_EQ(size_of(dir_.file("BIG.002")), piece);
  EXPECT_EQ(size_of(dir_.file("BIG.003")), kInputSize - 2 * piece);
  EXPECT_FALSE(dir_.exists("BIG.004"));
  // Each marker lies where its offset puts it: in piece 1 at 1 GiB, in piece 3 beyond 4 GiB.
  EXPECT_EQ(read_at(dir_.file("BIG.001"), kMarkers[0], 4), "MARK");
  EXPECT_EQ(read_at(dir_.file("BIG.003"), kMarkers[1] - 2 * piece, 4), "MARK");
  EXPECT_EQ(read_at(dir_.file("BIG.003"), kInputSize - 2 * piece - 4, 4), "TAIL");
}

TEST_F(LargeInput, MatchModeBreaksBeyondFourGiB) {
  const auto outcome = run_program(program_path(), {"BIG.DAT", "/ans=m,MARK,1,1,,n"}, dir_.path(), {}, {},
                                   kTimeLimitSeconds);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.output;
  EXPECT_EQ(size_of(dir_.file("BIG.001")), kMarkers[0]);
  EXPECT_EQ(size_of(dir_.file("BIG.002")), kMarkers[1] - kMarkers[0]);
  EXPECT_EQ(size_of(dir_.file("BIG.003")), kInputSize - kMarkers[1]);
  EXPECT_FALSE(dir_.exists("BIG.004"));
  EXPECT_EQ(read_at(dir_.file("BIG.002"), 0, 4), "MARK");
  EXPECT_EQ(read_at(dir_.file("BIG.003"), 0, 4), "MARK");
  EXPECT_EQ(read_at(dir_.file("BIG.003"), kInputSize - kMarkers[1] - 4, 4), "TAIL");
  EXPECT_EQ(read_at(dir_.file("BIG.002"), kMarkers[1] - kMarkers[0] - 1, 1), "q");
}

}  // namespace
}  // namespace hewcut
