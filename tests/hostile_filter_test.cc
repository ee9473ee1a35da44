// Hostile surroundings of a run whose pieces go to a filter (--filter): files of the pieces'
// names, a link of a piece's name, a part file of a killed run, a piece and a checksum list of
// an earlier split. The run without the filter writes, renames or removes each of them; with
// it hewcut makes no file, so every one of them is as it was: bytes, identity, time of change,
// and the link still a link to the file it named. A break signal that ends hewcut while a
// filter runs ends the filter too, which does not take the end of its input for its piece's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

namespace fs = std::filesystem;

using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

// What a name holds, as far as a run could change it.
struct Held {
  bool link = false;
  std::string target;  // a link's
  std::string bytes;
  ino_t inode = 0;
  int64_t changed_ns = 0;
  bool operator==(const Held&) const = default;
};

std::map<std::string, Held> entries_of(const TempDir& dir) {
  std::map<std::string, Held> held;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    struct stat st;
    EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0) << name;
    Held h;
    h.link = S_ISLNK(st.st_mode);
    if (h.link) {
      h.target = fs::read_symlink(entry.path()).string();
    } else {
      h.bytes = testing::file_bytes(entry.path().string());
    }
    h.inode = st.st_ino;
    h.changed_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    held[name] = h;
  }
  return held;
}

void lay_out(const TempDir& dir, const std::string& input, bool link) {
  dir.write("BIG.TXT", input);
  dir.write("BIG.001", "a file of the first piece's name");
  dir.write("victim.txt", "what the link of the second piece's name reaches");
  if (link) fs::create_symlink("victim.txt", dir.file("BIG.002"));
  dir.write(".BIG.003.hewcut-part", "the part file of a run that was killed");
  dir.write("BIG.009", "a piece of an earlier split into nine");
  dir.write("BIG.SHA256", "the list of an earlier split\n");
}

TEST(HostileFilter, FilesNamedLikeThePiecesAreLeftAsTheyWere) {
  const std::string input = pattern_bytes(300000, 9);
  // Without the filter, the run is for these names: each is written, replaced or removed; and
  // it refuses the link as a piece.
  TempDir plain;
  lay_out(plain, input, false);
  const std::map<std::string, Held> plain_before = entries_of(plain);
  ASSERT_EQ(run_program(program_path(), {"-q", "-b", "100000", "BIG.TXT"}, plain.path()).exit_status, 0);
  const std::map<std::string, Held> plain_after = entries_of(plain);
  for (const char* name : {"BIG.001", "BIG.009", "BIG.SHA256", ".BIG.003.hewcut-part"}) {
    EXPECT_TRUE(plain_after.count(name) == 0 || !(plain_after.at(name) == plain_before.at(name)))
        << name << " is untouched without the filter too: the row shows nothing";
  }
  TempDir linked;
  lay_out(linked, input, true);
  EXPECT_EQ(run_program(program_path(), {"-b", "100000", "BIG.TXT"}, linked.path()).errors,
            "hewcut: BIG.002: it is a symbolic link\n");

  for (const char* sums : {"", "--sums"}) {
    SCOPED_TRACE(*sums ? "with --sums" : "without --sums");
    TempDir dir;
    lay_out(dir, input, true);
    std::map<std::string, Held> before = entries_of(dir);
    std::vector<std::string> args = {"-b", "100000", "--filter=cat > /dev/null", "BIG.TXT"};
    if (*sums) args.insert(args.begin(), sums);
    // The list is the one file such a run is for: a piece's name is not.
    if (*sums) before.erase("BIG.SHA256");
    const Outcome run = run_program(program_path(), args, dir.path());
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    std::map<std::string, Held> after = entries_of(dir);
    if (*sums) {
      ASSERT_EQ(after.count("BIG.SHA256"), 1u);
      EXPECT_EQ(testing::lines_of(after.at("BIG.SHA256").bytes).size(), 4u);
      after.erase("BIG.SHA256");
    }
    EXPECT_EQ(after, before);
  }
}

// The filter reads nothing for a while, so that hewcut is held in the middle of the piece's
// bytes when the termination request comes, to hewcut alone (not its process group, as the
// break key's would). Without the filter's own signal, its shell would go on when hewcut has
// gone, take the closed pipe for the end of the piece, and mark it done.
TEST(HostileFilter, ABreakEndsTheRunningFilterToo) {
  TempDir dir;
  dir.write("BIG.TXT", pattern_bytes(1 << 20, 10));
  const std::string filter = "sleep 1; cat > \"$FILE\"; touch \"$FILE.done\"";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    testing::exec_in_child(program_path(), {"-b", "600000", "--filter=" + filter, "BIG.TXT"}, {}, 30);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // Past the filter's sleep, time for what would go on without it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(dir.exists("BIG.001.done")) << "the filter went on after hewcut was ended";
  EXPECT_FALSE(dir.exists("BIG.002")) << "a second filter was started";
}

}  // namespace
}  // namespace hewcut
