// Splitting a file larger than 4 GiB in size mode and in match mode: the positions of the
// splitting loops pass the 32-bit counters' range; and in the options form, pieces larger than
// those counters count. The input is sparse (cheap to make); the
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

// A break string that runs across the cut just past 2 GiB, where the positions' counters turn
// negative while the occurrence's start is still below: it ends the piece, as it does anywhere
// else. 2 GiB and 1 MiB of NUL bytes with ABCD at 1 GiB (the first piece, of 1073741821 bytes
// carried on, ends after it) and at 2 GiB less 2 bytes, across the second piece's cut at 2 GiB and
// 1 byte, in the dialog's form and in the options' with a piece of more than 2^31 bytes.
TEST(LargeBreak, StringAcrossTheCutPast2GiB) {
  const char* enabled = std::getenv("HEWCUT_LARGE_TESTS");
  if (enabled == nullptr || std::string(enabled) != "1") {
    GTEST_SKIP() << "splitting a 2 GiB input needs about 2 GiB of disk: set HEWCUT_LARGE_TESTS=1 to run it";
  }
  const uint64_t size = 2 * kGiB + 1024 * 1024;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<uint64_t> pieces;
  };
  const Case cases[] = {
      {"the dialog, pieces below 2^31 bytes", {"BIG.DAT", "/ans=s,1073741821,y,ABCD,2,,n"},
       {kGiB + 4, 2 * kGiB + 2 - (kGiB + 4), size - (2 * kGiB + 2)}},
      {"the options, a piece of 2^31 + 1 bytes", {"-b", "2147483649", "--at=ABCD", "BIG.DAT"},
       {2 * kGiB + 2, size - (2 * kGiB + 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int fd = ::open(dir.file("BIG.DAT").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    write_at(fd, kGiB, "ABCD");
    write_at(fd, 2 * kGiB - 2, "ABCD");
    ::close(fd);
    const auto outcome = run_program(program_path(), c.args, dir.path(), {}, {}, kTimeLimitSeconds);
    ASSERT_EQ(outcome.exit_status, 0) << outcome.output;
    std::vector<uint64_t> made;
    for (const std::string& name : dir.list()) {
      if (name != "BIG.DAT") made.push_back(size_of(dir.file(name)));
    }
    EXPECT_EQ(made, c.pieces);
    EXPECT_EQ(read_at(dir.file("BIG.001"), c.pieces[0] - 4, 4), "ABCD");
  }
}

// The match way with more than 2^31 occurrences to a piece, each starting a new one: the first
// piece takes one more, as with a smaller count. 2 GiB and 3 NUL bytes, each an occurrence of
// the break string \00: pieces of 2^31 bytes and of the 3 left.
TEST(LargeBreak, OccurrencesPast2To31) {
  const char* enabled = std::getenv("HEWCUT_LARGE_TESTS");
  if (enabled == nullptr || std::string(enabled) != "1") {
    GTEST_SKIP() << "splitting a 2 GiB input needs about 2 GiB of disk: set HEWCUT_LARGE_TESTS=1 to run it";
  }
  if (testing::plain_program_path().empty()) {
    GTEST_SKIP() << "built without fast paths: each of the 2^31 occurrences runs statement by statement (half an hour)";
  }
  TempDir dir;
  const uint64_t size = 2 * kGiB + 3;
  const int fd = ::open(dir.file("BIG.DAT").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
  const auto outcome = run_program(program_path(), {"--at=\\00", "--every=2147483648", "--kind=start", "BIG.DAT"},
                                   dir.path(), {}, {}, kTimeLimitSeconds);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.output;
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"BIG.001", "BIG.002", "BIG.DAT"}));
  EXPECT_EQ(size_of(dir.file("BIG.001")), 2 * kGiB);
  EXPECT_EQ(size_of(dir.file("BIG.002")), 3u);
}

// The options form on a 5 GiB input: pieces past 2^31 and 2^32 bytes, each compared byte for
// byte with the piece the system's split makes of the same input. split hands each of its pieces
// to cmp through --filter, so that only hewcut's pieces take room on the disk (5 GiB).
constexpr uint64_t kOptionsInputSize = 5 * kGiB;
// Non-zero bytes: around 2 GiB and 4 GiB (across where 32-bit counters wrap and a 4 GiB piece
// ends), past 4 GiB, and at the end.
const std::vector<uint64_t> kOptionsMarks = {2 * kGiB - 2, 4 * kGiB - 3, 4 * kGiB + 12345, kOptionsInputSize - 5};

class LargeOptionsInput : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* enabled = std::getenv("HEWCUT_LARGE_TESTS");
    if (enabled == nullptr || std::string(enabled) != "1") {
      GTEST_SKIP() << "splitting a 5 GiB input needs about 5 GiB of disk: set HEWCUT_LARGE_TESTS=1 to run it";
    }
    for (const char* candidate : {"/usr/bin/split", "/bin/split"}) {
      if (::access(candidate, X_OK) == 0) split_ = candidate;
    }
    if (split_.empty()) GTEST_SKIP() << "the system's split is not installed";
  }

  // A sparse input of NUL bytes with "LINE\n" or "MARK" at each mark.
  void make_input(const std::string& mark) {
    const int fd = ::open(dir_.file("BIG.DAT").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kOptionsInputSize)), 0);
    for (uint64_t at : kOptionsMarks) write_at(fd, at, mark);
    ::close(fd);
  }

  // Runs hewcut with `option` on the input and split with `split_option`; each of split's pieces
  // is compared with hewcut's of the same name, and the names are the same.
  void expect_pieces_of_split(const std::vector<std::string>& option, const std::vector<std::string>& split_option,
                              const std::vector<uint64_t>& sizes) {
    std::vector<std::string> args = option;
    args.push_back("BIG.DAT");
    const auto outcome = run_program(program_path(), args, dir_.path(), {}, {}, kTimeLimitSeconds);
    ASSERT_EQ(outcome.exit_status, 0) << outcome.output;
    std::vector<std::string> pieces;
    for (const std::string& name : dir_.list()) {
      if (name != "BIG.DAT") pieces.push_back(name);
    }
    ASSERT_EQ(pieces.size(), sizes.size()) << outcome.output;
    for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(size_of(dir_.file(pieces[i])), sizes[i]) << pieces[i];

    std::vector<std::string> split_args = split_option;
    split_args.insert(split_args.end(), {"-a", "3", "--numeric-suffixes=1",
                                         "--filter=cmp - \"$FILE\" && echo \"$FILE\" >> " + checked_.file("same"),
                                         "BIG.DAT", "BIG."});
    const auto compared = run_program(split_, split_args, dir_.path(), {}, {}, kTimeLimitSeconds);
    EXPECT_EQ(compared.exit_status, 0) << compared.output;
    std::string same;
    for (const std::string& name : pieces) same += name + "\n";
    EXPECT_EQ(checked_.read("same"), same) << "the pieces cmp found the same as split's";
    for (const std::string& name : pieces) ::unlink(dir_.file(name).c_str());
  }

  TempDir dir_;
  TempDir checked_;
  std::string split_;
};

TEST_F(LargeOptionsInput, PiecesOf4GiB) {
  make_input("MARK");
  expect_pieces_of_split({"-b", "4G"}, {"-b", "4G"}, {4 * kGiB, kGiB});
}

// 5 GiB in 3 is 1789569706 and two thirds: pieces of 1789569707 bytes, the last one byte less.
TEST_F(LargeOptionsInput, ThreePiecesOfTheSize) {
  make_input("MARK");
  expect_pieces_of_split({"-n", "3"}, {"-b", "1789569707"}, {1789569707, 1789569707, 1789569706});
}

// Records of 1000 bytes, 3000000 to a piece: pieces of 3000000000 bytes, past 2^31.
TEST_F(LargeOptionsInput, RecordPiecesPast2GiB) {
  make_input("MARK");
  expect_pieces_of_split({"-r", "1000", "--every=3000000"}, {"-b", "3000000000"}, {3000000000, 5 * kGiB - 3000000000});
}

// Lines of NUL bytes, each ended by the LF of a mark: the second ends 2 bytes past 4 GiB, so the
// first piece of two lines is 4 GiB and 2 bytes, the second the rest.
TEST_F(LargeOptionsInput, LinesOfMoreThan2GiB) {
  make_input("LINE\n");
  expect_pieces_of_split({"-l", "2"}, {"-l", "2"}, {4 * kGiB + 2, kGiB - 2});
}

}  // namespace
}  // namespace hewcut
