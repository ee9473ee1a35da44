// Runs killed part of the way: every way of splitting, and the join, stopped at a random point
// of their work and then ended by SIGKILL, SIGTERM, SIGINT or SIGHUP. The test stops the
// program (SIGSTOP) once it has made a given number of pieces and has written a given number
// of bytes of the next, looks at what it left, and only then sends the signal, so that what
// is checked is what the program had done when the signal came, however fast or slow it runs.
// Afterwards: no piece under its name that is not whole, at most the one part file of the piece
// in progress (none after a signal the program handles), the checksum list marked unfinished
// and naming whole pieces only, the join refusing it, and --resume completing it to the files
// of a run that was not killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/temporary.h"

namespace hewcut {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

using Args = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

std::string piece(int number) { return testing::piece_name("BIG.", number); }

Files files_of(const TempDir& dir) {
  Files files;
  for (const std::string& name : dir.list()) files[name] = dir.read(name);
  return files;
}

// The names in the directory that are a temporary file of the program: they begin with a dot.
std::vector<std::string> temporary_files(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.list()) {
    if (name[0] == '.') found.push_back(name);
  }
  return found;
}

int64_t size_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

ino_t inode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Starts the program in the directory, its standard output thrown away and the break signals
// at their defaults, as a shell starts it. Its work directory (records) goes below `scratch`,
// so that what a killed run leaves there goes with the test's directories.
pid_t start(const TempDir& dir, const Args& args, const TempDir& scratch, const std::vector<std::string>& env = {}) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    std::vector<std::string> all = {"TMPDIR=" + scratch.path()};
    all.insert(all.end(), env.begin(), env.end());
    testing::exec_in_child(program_path(), args, all, testing::kProgramTimeLimitSeconds);
  }
  return pid;
}

// Stops the program at a moment where `reached` holds (looked at again once it is stopped, as
// the program may have gone on before the stop took); false, with its status, when it ended
// first.
bool stop_when(pid_t pid, const std::function<bool()>& reached, int* status) {
  bool stopping = false;
  for (;;) {
    const pid_t done = ::waitpid(pid, status, WNOHANG | WUNTRACED);
    if (done < 0) return false;
    if (done == pid && !WIFSTOPPED(*status)) return false;
    if (done == pid) {
      if (reached()) return true;
      stopping = false;
      ::kill(pid, SIGCONT);
    }
    if (!stopping && reached()) {
      ::kill(pid, SIGSTOP);
      stopping = true;
    }
    ::usleep(50);
  }
}

// Sends the signal to the stopped program and lets it go on to its end.
void end_stopped(pid_t pid, int signal, int* status) {
  ::kill(pid, signal);
  if (signal != SIGKILL) ::kill(pid, SIGCONT);
  ::waitpid(pid, status, 0);
}

// Stops the started program where `reached` holds and ends it by `signal`: a fatal failure of
// the test where it could not start, ended first, or ended otherwise. `what` names the program's
// work in the message.
void kill_when(pid_t pid, const std::function<bool()>& reached, int signal, const char* what = "split") {
  ASSERT_GE(pid, 0);
  int status = 0;
  const bool stopped = stop_when(pid, reached, &status);
  ASSERT_TRUE(stopped) << "the " << what << " ended (status " << status << ") before it was stopped";
  end_stopped(pid, signal, &status);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
}

struct Way {
  const char* name;
  Args args;       // before the input's name
  int digits = 3;  // in the pieces' numbers
};

const Way kWays[] = {
    {"size", {"-b", "262144"}},
    {"size, four-digit names", {"-b", "262144", "--digits=4"}, 4},
    {"size to a line end", {"-b", "262144", "--at=\\0d\\0a"}},
    {"match", {"--at=MARK", "--kind=start", "--every=800"}},
    {"lines", {"-l", "5500"}},
    {"records", {"-r", "100", "--every=2600"}},
    {"at most a size of whole lines", {"-C", "262144"}},
    {"lines that match", {"--match=^MARK", "--every=800"}},
    {"CSV records under a header", {"-l", "5500", "--csv", "--header"}},
};

constexpr int kSignals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};

// CR LF lines, every seventh beginning with MARK: some 60 pieces in every way.
const std::string& kill_input() {
  static const std::string input = testing::crlf_lines(330000, 17, 0, "MARK");
  return input;
}

uint32_t seed() {
  if (const char* given = std::getenv("HEWCUT_KILL_SEED")) return static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

class KillTable : public ::testing::Test {
 protected:
  void SetUp() override { kill_input(); }

  // The input, the same file (a hard link) in every directory, so that its time of change is
  // the same everywhere.
  void lay_input(const TempDir& dir) {
    if (!fs::exists(source_.file("BIG.TXT"))) source_.write("BIG.TXT", kill_input());
    fs::create_hard_link(source_.file("BIG.TXT"), dir.file("BIG.TXT"));
  }

  TempDir source_;
};

// Piece `number` of the way's pieces, in the width of their numbers.
std::string piece(const Way& way, int number) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<size_t>(way.digits)) digits.insert(0, static_cast<size_t>(way.digits) - digits.size(), '0');
  return "BIG." + digits;
}

Args split_args(const Way& way, bool sums) {
  Args args = way.args;
  if (sums) args.push_back("--sums");
  args.push_back("BIG.TXT");
  return args;
}

TEST_F(KillTable, AKilledSplitLeavesOnlyWholePiecesAndAnUnfinishedList) {
  const uint32_t first_seed = seed();
  std::mt19937 random(first_seed);
  SCOPED_TRACE("HEWCUT_KILL_SEED=" + std::to_string(first_seed));
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir reference_dir;
    lay_input(reference_dir);
    const Outcome whole = run_program(program_path(), split_args(way, true), reference_dir.path());
    ASSERT_EQ(whole.exit_status, 0) << whole.output;
    const Files reference = files_of(reference_dir);
    const int64_t piece_size = size_of(reference_dir.file(piece(way, 1)));
    ASSERT_TRUE(reference.count(piece(way, 40))) << "too few pieces for the table";

    for (int signal : kSignals) {
      SCOPED_TRACE(strsignal(signal));
      const int complete_wanted = std::uniform_int_distribution<int>(2, 8)(random);
      const int64_t part_wanted = std::uniform_int_distribution<int64_t>(0, piece_size / 2)(random);
      SCOPED_TRACE("stopped after " + std::to_string(complete_wanted) + " pieces and " + std::to_string(part_wanted) +
                   " bytes of the next");
      TempDir dir;
      lay_input(dir);
      // Stopped once that many pieces are under their names and the next one's part file has
      // that many bytes (or a later piece is there already).
      auto reached = [&] {
        if (!dir.exists(piece(way, complete_wanted))) return false;
        if (dir.exists(piece(way, complete_wanted + 2))) return true;
        return size_of(dir.file("." + piece(way, complete_wanted + 1) + ".hewcut-part")) >= part_wanted;
      };
      TempDir scratch;
      ASSERT_NO_FATAL_FAILURE(kill_when(start(dir, split_args(way, true), scratch), reached, signal));

      // Every piece under its name is whole, from the first on.
      int complete = 0;
      while (dir.exists(piece(way, complete + 1))) ++complete;
      EXPECT_GE(complete, complete_wanted);
      for (int i = 1; i <= complete; ++i) EXPECT_TRUE(dir.read(piece(way, i)) == reference.at(piece(way, i))) << piece(way, i);
      for (const std::string& name : dir.list()) {
        EXPECT_TRUE(name == "BIG.TXT" || name == "BIG.SHA256" || name[0] == '.' || name <= piece(way, complete))
            << "unexpected " << name;
      }
      // At most the part file of the piece in progress, and only where no handler could run.
      const std::vector<std::string> left = temporary_files(dir);
      if (signal == SIGKILL) {
        EXPECT_LE(left.size(), 1u);
        for (const std::string& name : left) EXPECT_EQ(name, "." + piece(way, complete + 1) + ".hewcut-part");
      } else {
        EXPECT_TRUE(left.empty()) << left.front();
      }
      // The list: unfinished, naming whole pieces only (the last complete one perhaps not yet).
      ASSERT_TRUE(dir.exists("BIG.SHA256"));
      const std::vector<std::string> lines = testing::lines_of(dir.read("BIG.SHA256"));
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0].rfind("# unfinished split of BIG.TXT (" + std::to_string(kill_input().size()) + " bytes, ", 0), 0u)
          << lines[0];
      // The finished list's pieces' lines (a header's comment, where pieces have one, comes first).
      std::vector<std::string> reference_lines = testing::lines_of(reference.at("BIG.SHA256"));
      if (!reference_lines.empty() && reference_lines[0].rfind("# ", 0) == 0) reference_lines.erase(reference_lines.begin());
      const int listed = static_cast<int>(lines.size()) - 1;
      EXPECT_TRUE(listed == complete || listed == complete - 1) << listed << " listed, " << complete << " complete";
      for (int i = 1; i <= listed && i <= complete; ++i) EXPECT_EQ(lines[i], reference_lines[i - 1]);
      // The join refuses it, and makes nothing.
      const Outcome join = run_program(program_path(), {"--join", piece(way, 1), "OUT"}, dir.path());
      EXPECT_EQ(join.exit_status, 1);
      EXPECT_EQ(join.errors, "hewcut: BIG.SHA256: the split of BIG.TXT did not finish: " + std::to_string(listed) +
                                 (listed == 1 ? " piece is complete\n" : " pieces are complete\n"));
      EXPECT_FALSE(dir.exists("OUT"));

      // --resume completes it: the same files as the run that was not killed, its transcript
      // too, and the pieces that were whole are the same files still.
      std::map<std::string, ino_t> whole_before;
      for (int i = 1; i <= listed; ++i) whole_before[piece(way, i)] = inode_of(dir.file(piece(way, i)));
      Args resume = split_args(way, true);
      resume.insert(resume.begin(), "--resume");
      const Outcome resumed = run_program(program_path(), resume, dir.path());
      EXPECT_EQ(resumed.exit_status, 0) << resumed.output;
      EXPECT_EQ(resumed.output, whole.output);
      EXPECT_TRUE(files_of(dir) == reference) << "the resumed split differs from the whole one";
      for (const auto& [name, inode] : whole_before) EXPECT_EQ(inode_of(dir.file(name)), inode) << name << " was made again";
    }
  }
}

// A split whose later pieces threads copy ahead (no list: a list takes every piece's bytes
// itself), killed part of the way: every piece under its name is whole, no later one is there,
// at most the part files of the piece in progress and of those made ahead are left (none after a
// signal it handles), and the next run over the same pieces removes them and makes every piece.
TEST_F(KillTable, AKilledSplitWithPiecesAheadLeavesOnlyWholePieces) {
  const uint32_t first_seed = seed();
  std::mt19937 random(first_seed);
  SCOPED_TRACE("HEWCUT_KILL_SEED=" + std::to_string(first_seed));
  const std::vector<std::string> eight = {"HEWCUT_JOBS=8"};
  // Beside the table's ways, pieces of lines and of the match way long enough to be made ahead
  // (256 KiB at least), whose loops pass over them.
  std::vector<Way> ways(std::begin(kWays), std::end(kWays));
  ways.push_back({"lines, pieces made ahead", {"-l", "7000"}});
  ways.push_back({"match, pieces made ahead", {"--at=MARK", "--kind=start", "--every=1000"}});
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // The whole split by one thread: what every piece made ahead must hold.
    TempDir reference_dir;
    lay_input(reference_dir);
    const Outcome whole = run_program(program_path(), split_args(way, false), reference_dir.path(), {}, {"HEWCUT_JOBS=1"});
    ASSERT_EQ(whole.exit_status, 0) << whole.output;
    const Files reference = files_of(reference_dir);
    for (int signal : kSignals) {
      SCOPED_TRACE(strsignal(signal));
      const int complete_wanted = std::uniform_int_distribution<int>(2, 8)(random);
      SCOPED_TRACE("stopped after " + std::to_string(complete_wanted) + " pieces");
      TempDir scratch;
      // Eight threads may end the run before it is seen to have made the pieces wanted (on a
      // loaded machine): it is run again then, in a fresh directory.
      std::optional<TempDir> made;
      pid_t pid = -1;
      int status = 0;
      bool stopped = false;
      for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        made.emplace();
        lay_input(*made);
        pid = start(*made, split_args(way, false), scratch, eight);
        ASSERT_GE(pid, 0);
        stopped = stop_when(pid, [&] { return made->exists(piece(way, complete_wanted)); }, &status);
      }
      ASSERT_TRUE(stopped) << "the split ended (status " << status << ") five times before it was stopped";
      end_stopped(pid, signal, &status);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
      const TempDir& dir = *made;
      int complete = 0;
      while (dir.exists(piece(way, complete + 1))) ++complete;
      for (int i = 1; i <= complete; ++i) EXPECT_TRUE(dir.read(piece(way, i)) == reference.at(piece(way, i))) << piece(way, i);
      const std::vector<std::string> left = temporary_files(dir);
      for (const std::string& name : dir.list()) {
        EXPECT_TRUE(name == "BIG.TXT" || name[0] == '.' || name <= piece(way, complete)) << "unexpected " << name;
      }
      if (signal == SIGKILL) {
        EXPECT_LE(left.size(), 1u + static_cast<size_t>(platform::kMostPartsAhead));
        for (const std::string& name : left) {
          EXPECT_GT(name, "." + piece(way, complete)) << name << ": the part file of a piece under its name";
        }
      } else {
        EXPECT_TRUE(left.empty()) << left.front();
      }
      const Outcome again = run_program(program_path(), split_args(way, false), dir.path(), {}, eight);
      EXPECT_EQ(again.exit_status, 0) << again.output;
      EXPECT_TRUE(files_of(dir) == reference) << "the run after it left other files than a whole run";
    }
  }
}

// The program reading standard input from a pipe, which a writer fills with the input (and
// leaves when the program is gone), as start() starts it otherwise.
pid_t start_on_pipe(const TempDir& dir, const Args& args, const TempDir& scratch) {
  std::fflush(nullptr);
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(ends[0]);
    ::signal(SIGPIPE, SIG_DFL);
    const std::string& input = kill_input();
    for (size_t done = 0; done < input.size();) {
      const ssize_t n = ::write(ends[1], input.data() + done, input.size() - done);
      if (n <= 0) ::_exit(0);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    ::close(ends[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    testing::exec_in_child(program_path(), args, {"TMPDIR=" + scratch.path()}, testing::kProgramTimeLimitSeconds);
  }
  ::close(ends[0]);
  ::close(ends[1]);
  return pid;
}

// A split of standard input killed part of the way: its pieces x.001, ... are whole up to where
// it was stopped, at most the part file of the next is left (none after a signal it handles),
// and its list is unfinished and names whole pieces only. (A stream's split is not taken up
// again: --resume is for a file.)
TEST_F(KillTable, AKilledSplitOfStandardInputLeavesOnlyWholePieces) {
  const uint32_t first_seed = seed();
  std::mt19937 random(first_seed);
  SCOPED_TRACE("HEWCUT_KILL_SEED=" + std::to_string(first_seed));
  const Args args = {"-b", "262144", "--sums", "-"};
  TempDir reference_dir;
  lay_input(reference_dir);
  ASSERT_EQ(run_program(program_path(), {"-b", "262144", "--sums", "BIG.TXT"}, reference_dir.path()).exit_status, 0);
  const Files reference = files_of(reference_dir);
  auto x = [](int number) { return testing::piece_name("x.", number); };
  for (int signal : kSignals) {
    SCOPED_TRACE(strsignal(signal));
    const int complete_wanted = std::uniform_int_distribution<int>(2, 8)(random);
    const int64_t part_wanted = std::uniform_int_distribution<int64_t>(0, 262144 / 2)(random);
    SCOPED_TRACE("stopped after " + std::to_string(complete_wanted) + " pieces and " + std::to_string(part_wanted) +
                 " bytes of the next");
    TempDir dir;
    auto reached = [&] {
      if (!dir.exists(x(complete_wanted))) return false;
      if (dir.exists(x(complete_wanted + 2))) return true;
      return size_of(dir.file("." + x(complete_wanted + 1) + ".hewcut-part")) >= part_wanted;
    };
    TempDir scratch;
    ASSERT_NO_FATAL_FAILURE(kill_when(start_on_pipe(dir, args, scratch), reached, signal));
    ::waitpid(-1, nullptr, 0);  // the writer

    int complete = 0;
    while (dir.exists(x(complete + 1))) ++complete;
    EXPECT_GE(complete, complete_wanted);
    for (int i = 1; i <= complete; ++i) EXPECT_TRUE(dir.read(x(i)) == reference.at(piece(i))) << x(i);
    for (const std::string& name : dir.list()) {
      EXPECT_TRUE(name == "x.SHA256" || name[0] == '.' || name <= x(complete)) << "unexpected " << name;
    }
    const std::vector<std::string> left = temporary_files(dir);
    if (signal == SIGKILL) {
      EXPECT_LE(left.size(), 1u);
      for (const std::string& name : left) EXPECT_EQ(name, "." + x(complete + 1) + ".hewcut-part");
    } else {
      EXPECT_TRUE(left.empty()) << left.front();
    }
    ASSERT_TRUE(dir.exists("x.SHA256"));
    const std::vector<std::string> lines = testing::lines_of(dir.read("x.SHA256"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("# unfinished split of x (0 bytes, ", 0), 0u) << lines[0];
    const std::vector<std::string> reference_lines = testing::lines_of(reference.at("BIG.SHA256"));
    const int listed = static_cast<int>(lines.size()) - 1;
    EXPECT_TRUE(listed == complete || listed == complete - 1) << listed << " listed, " << complete << " complete";
    for (int i = 1; i <= listed && i <= complete; ++i) {
      std::string expected = reference_lines[i - 1];
      expected.replace(expected.rfind("  BIG."), 6, "  x.");
      EXPECT_EQ(lines[i], expected);
    }
    const Outcome join = run_program(program_path(), {"--join", x(1), "OUT"}, dir.path());
    EXPECT_EQ(join.exit_status, 1);
    EXPECT_FALSE(dir.exists("OUT"));
  }
}

// Without a list the join can tell a split killed outright by the part file it left.
TEST_F(KillTable, WithoutAListTheJoinRefusesPiecesBesideAPartFile) {
  TempDir dir;
  lay_input(dir);
  auto reached = [&] { return dir.exists(piece(3)) && !temporary_files(dir).empty(); };
  TempDir scratch;
  const pid_t pid = start(dir, {"-l", "5500", "BIG.TXT"}, scratch);
  ASSERT_GE(pid, 0);
  int status = 0;
  const bool stopped = stop_when(pid, reached, &status);
  ASSERT_TRUE(stopped) << "the split ended (status " << status << ") before it was stopped";
  end_stopped(pid, SIGKILL, &status);
  // The piece being written, and those that threads were copying ahead.
  const std::vector<std::string> left = temporary_files(dir);
  ASSERT_GE(left.size(), 1u);
  EXPECT_LE(left.size(), 1u + static_cast<size_t>(platform::kMostPartsAhead));
  const Outcome join = run_program(program_path(), {"--join", "BIG.001", "OUT"}, dir.path());
  EXPECT_EQ(join.exit_status, 1);
  const std::string tail = ": a piece left unfinished: the split into BIG.001 and on did not finish\n";
  EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& name) {
    return join.errors == "hewcut: " + name + tail;
  })) << join.errors;
  EXPECT_FALSE(dir.exists("OUT"));
  // The next run over the same pieces takes the part file away.
  const Outcome again = run_program(program_path(), {"-l", "5500", "BIG.TXT"}, dir.path());
  EXPECT_EQ(again.exit_status, 0) << again.output;
  EXPECT_TRUE(temporary_files(dir).empty());
  const Outcome join_again = run_program(program_path(), {"--join", "BIG.001", "OUT"}, dir.path());
  EXPECT_EQ(join_again.exit_status, 0) << join_again.output;
  EXPECT_TRUE(dir.read("OUT") == kill_input());
}

// A join killed part of the way leaves no output, its pieces and list as they were, and at
// most its one temporary file where it was killed outright.
TEST_F(KillTable, AKilledJoinLeavesNoOutput) {
  const uint32_t first_seed = seed();
  std::mt19937 random(first_seed);
  SCOPED_TRACE("HEWCUT_KILL_SEED=" + std::to_string(first_seed));
  TempDir dir;
  lay_input(dir);
  const Outcome split = run_program(program_path(), {"-b", "262144", "--sums", "BIG.TXT"}, dir.path());
  ASSERT_EQ(split.exit_status, 0) << split.output;
  fs::remove(dir.file("BIG.TXT"));
  const Files before = files_of(dir);
  for (int signal : kSignals) {
    SCOPED_TRACE(strsignal(signal));
    const int64_t written = std::uniform_int_distribution<int64_t>(0, static_cast<int64_t>(kill_input().size()) / 2)(random);
    SCOPED_TRACE("stopped with " + std::to_string(written) + " bytes written");
    auto temporary_size = [&]() -> int64_t {
      for (const std::string& name : temporary_files(dir)) return size_of(dir.file(name));
      return -1;
    };
    TempDir scratch;
    ASSERT_NO_FATAL_FAILURE(kill_when(start(dir, {"--join", "BIG.001", "OUT"}, scratch),
                                      [&] { return temporary_size() >= written; }, signal, "join"));
    EXPECT_FALSE(dir.exists("OUT"));
    const std::vector<std::string> left = temporary_files(dir);
    EXPECT_LE(left.size(), signal == SIGKILL ? 1u : 0u);
    for (const std::string& name : left) {
      EXPECT_EQ(name.rfind(".OUT.hewcut-", 0), 0u) << name;
      fs::remove(dir.file(name));
    }
    EXPECT_TRUE(files_of(dir) == before) << "a piece or the list changed";
  }
}

}  // namespace
}  // namespace hewcut
