// The program started by a hostile or careless caller: standard descriptors closed or on a
// full device, a file-size limit with SIGXFSZ at its default, and users' files whose names
// begin like the devices. Whatever the caller does, the input keeps its bytes, the pieces hold
// exactly their bytes, and no other file appears.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/program_runs.h"

namespace hewcut {
namespace {

using testing::pattern_bytes;
using testing::program_path;
using testing::TempDir;

using Files = std::map<std::string, std::string>;

// What a standard descriptor of the program is at its start.
enum class Std {
  kOpen,    // standard input: a file of the given text; output and error: captured
  kClosed,  // closed, as `>&-` leaves it
  kFull,    // the full device: every write fails with "No space left on device"
};

struct Ended {
  int exit_status = -1;  // -1 when a signal ended the program
  int signal = 0;
  std::string out;  // what reached standard output and standard error, when captured
  std::string err;
};

// Puts `path` on descriptor `target` (the file opened on whatever number is free first).
bool place(const std::string& path, int flags, int target) {
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return false;
  if (fd == target) return true;
  const bool placed = ::dup2(fd, target) == target;
  ::close(fd);
  return placed;
}

// Runs `command` (the program, or a program and the arguments that start it) in `cwd` with the
// standard descriptors as given. SIGXFSZ is at its default in the child whatever the test runner
// has, and `file_size_limit` (bytes, 0 for none) is the child's file-size limit, so that the
// program itself must keep a write past it from killing it.
Ended run_hostile(const std::vector<std::string>& command, const std::vector<std::string>& args,
                  const std::string& cwd, Std in, Std out, Std err, const std::string& input_text = "",
                  rlim_t file_size_limit = 0) {
  TempDir capture;
  capture.write("in", input_text);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int kCreate = O_WRONLY | O_CREAT | O_TRUNC;
    const struct {
      Std mode;
      int fd;
      std::string file;
      int flags;
    } standard[] = {
        {in, STDIN_FILENO, capture.file("in"), O_RDONLY},
        {out, STDOUT_FILENO, capture.file("out"), kCreate},
        {err, STDERR_FILENO, capture.file("err"), kCreate},
    };
    // The open ones first, then the closed ones, so that no file lands on a number to be closed.
    for (const auto& s : standard) {
      if (s.mode == Std::kOpen && !place(s.file, s.flags, s.fd)) ::_exit(127);
      if (s.mode == Std::kFull && !place("/dev/full", O_WRONLY, s.fd)) ::_exit(127);
    }
    for (const auto& s : standard) {
      if (s.mode == Std::kClosed) ::close(s.fd);
    }
    ::signal(SIGXFSZ, SIG_DFL);
    if (file_size_limit > 0) {
      const struct rlimit limit = {file_size_limit, file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    std::vector<std::string> rest(command.begin() + 1, command.end());
    rest.insert(rest.end(), args.begin(), args.end());
    testing::exec_in_child(command.front(), rest, {}, testing::kProgramTimeLimitSeconds);
  }
  Ended ended;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return ended;
  if (WIFEXITED(status)) ended.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  if (out == Std::kOpen) ended.out = capture.read("out");
  if (err == Std::kOpen) ended.err = capture.read("err");
  return ended;
}

// Every entry of the directory with its bytes ("NAME/" for a directory).
Files snapshot(const TempDir& dir) {
  Files files;
  for (const std::string& name : dir.list()) {
    struct stat st;
    if (::lstat(dir.file(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      files[name + "/"] = "";
    } else {
      files[name] = dir.read(name);
    }
  }
  return files;
}

// The pieces BASE.001, BASE.002 ... of `size` bytes each that splitting `input` by size makes.
Files pieces(const std::string& base, const std::string& input, size_t size) {
  Files files;
  for (size_t at = 0, n = 1; at < input.size(); at += size, ++n) {
    files[testing::piece_name(base + ".", static_cast<int>(n))] = input.substr(at, size);
  }
  return files;
}

Files with(Files files, const Files& more) {
  files.insert(more.begin(), more.end());
  return files;
}

struct HostileCase {
  const char* title;
  Files before;
  std::vector<std::string> args;
  Std in, out, err;
  std::string input_text;  // on standard input when it is open
  rlim_t file_size_limit;  // bytes; 0 for none
  int exit_status;
  std::string out_has;  // a text that standard output must show (when captured), or ""
  std::string err_has;  // the same for standard error
  Files after;          // every file of the directory afterwards, with its bytes
};

void check(const HostileCase& c, const std::vector<std::string>& command = {program_path()}) {
  SCOPED_TRACE(c.title);
  TempDir dir;
  for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
  const Ended ended =
      run_hostile(command, c.args, dir.path(), c.in, c.out, c.err, c.input_text, c.file_size_limit);
  EXPECT_EQ(ended.signal, 0) << "ended by a signal";
  EXPECT_EQ(ended.exit_status, c.exit_status) << ended.out << ended.err;
  if (!c.out_has.empty()) {
    EXPECT_NE(ended.out.find(c.out_has), std::string::npos) << ended.out;
  }
  if (!c.err_has.empty()) {
    EXPECT_NE(ended.err.find(c.err_has), std::string::npos) << ended.err;
  }
  EXPECT_EQ(snapshot(dir), c.after);
}

const std::string kBig = pattern_bytes(200000, 21);
const std::string kSizeAnswers = "/ans=s,30000,n,,n";

std::vector<HostileCase> closed_or_full_cases() {
  // The answers at the start of a file that a closed standard input would read them from.
  const std::string answers_inside = "s\r100\rn\r\rn\r" + pattern_bytes(1000, 22);
  const Files big = {{"BIG.TXT", kBig}};
  const Files split = with(big, pieces("BIG", kBig, 30000));
  return {
      {"standard output closed: the dialog goes nowhere, not into the input or a piece", big,
       {"BIG.TXT", kSizeAnswers}, Std::kOpen, Std::kClosed, Std::kOpen, "", 0, 0, "", "", split},
      {"standard error closed alone: an ordinary run", big, {"BIG.TXT", kSizeAnswers}, Std::kOpen, Std::kOpen,
       Std::kClosed, "", 0, 0, " --> BIG.007", "", split},
      {"all three closed: every piece holds only its bytes", big, {"BIG.TXT", kSizeAnswers}, Std::kClosed,
       Std::kClosed, Std::kClosed, "", 0, 0, "", "", split},
      {"standard input closed: the dialog finds no key, the answers inside the input are never read",
       {{"A.TXT", answers_inside}}, {"A.TXT"}, Std::kClosed, Std::kOpen, Std::kOpen, "", 0, 1,
       "No answer left on standard input for: Break to Size, Match, or Line count (S/M/L) ?", "",
       {{"A.TXT", answers_inside}}},
      {"standard input closed with the answers given: the run needs no key", big, {"BIG.TXT", kSizeAnswers},
       Std::kClosed, Std::kOpen, Std::kOpen, "", 0, 0, " --> BIG.007", "", split},
      {"standard output full and standard error closed: status 1, the message goes nowhere, not into the input",
       big, {"BIG.TXT", kSizeAnswers}, Std::kOpen, Std::kFull, Std::kClosed, "", 0, 1, "", "", split},
      {"standard output full: the reason on standard error, the pieces still whole", big,
       {"BIG.TXT", kSizeAnswers}, Std::kOpen, Std::kFull, Std::kOpen, "", 0, 1, "",
       "Error in writing standard output: No space left on device", split},
  };
}

TEST(HostileProcess, ClosedOrFullStandardDescriptorsNeverReachAFile) {
  for (const HostileCase& c : closed_or_full_cases()) check(c);
}

// The same for the Windows program under Wine, whose standard handles are the descriptors that
// Wine is started with; only the rows without a closed one, as Wine puts files of its own on a
// descriptor that it finds closed, so that the program never sees it closed.
TEST(WindowsProgram, FullStandardHandlesNeverReachAFile) {
  const auto windows = testing::windows_program_command();
  if (!windows) GTEST_SKIP() << "set HEWCUT_WINDOWS_PROGRAM to the Windows program (and HEWCUT_WINE to Wine)";
  for (const HostileCase& c : closed_or_full_cases()) {
    if (c.in != Std::kClosed && c.out != Std::kClosed && c.err != Std::kClosed) check(c, *windows);
  }
}

TEST(HostileProcess, AFileSizeLimitFailsTheWriteInsteadOfKillingTheProcess) {
  const Files big = {{"BIG.TXT", kBig}};
  const HostileCase kCases[] = {
      {"a piece that reaches the limit: its message, status 1, and nothing of the piece is left", big,
       {"BIG.TXT", "/ans=s,100000,n,,n"}, Std::kOpen, Std::kOpen, Std::kOpen, "", 50 * 1024, 1,
       "Error in writing BIG.001: File too large", "", big},
      {"pieces below the limit: not troubled by it, although the input is larger", big, {"BIG.TXT", kSizeAnswers},
       Std::kOpen, Std::kOpen, Std::kOpen, "", 50 * 1024, 0, " --> BIG.007", "",
       with(big, pieces("BIG", kBig, 30000))},
  };
  for (const HostileCase& c : kCases) check(c);
}

TEST(HostileProcess, NamesThatBeginLikeADeviceAreTheUsersFiles) {
  const std::string data = pattern_bytes(100000, 23);
  const std::string other = pattern_bytes(40000, 24);
  const HostileCase kCases[] = {
      {"nul.txt is split, not read from the null device", {{"nul.txt", data}}, {"nul.txt", kSizeAnswers},
       Std::kOpen, Std::kOpen, Std::kOpen, "", 0, 0, " --> NUL.004", "",
       with({{"nul.txt", data}}, pieces("NUL", data, 30000))},
      {"con.log is split, not read from the terminal", {{"con.log", data}}, {"con.log", kSizeAnswers}, Std::kOpen,
       Std::kOpen, Std::kOpen, "", 0, 0, " --> CON.004", "", with({{"con.log", data}}, pieces("CON", data, 30000))},
      {"aux.c is found, not a missing device", {{"aux.c", data}}, {"AUX.C", kSizeAnswers}, Std::kOpen, Std::kOpen,
       Std::kOpen, "", 0, 0, " --> AUX.004", "", with({{"aux.c", data}}, pieces("AUX", data, 30000))},
      {"a pattern lists them as files", {{"nul.txt", data}, {"prn.txt", other}}, {"*.txt", kSizeAnswers},
       Std::kOpen, Std::kOpen, Std::kOpen, "", 0, 0, " --> PRN.002", "",
       with(with({{"nul.txt", data}, {"prn.txt", other}}, pieces("NUL", data, 30000)), pieces("PRN", other, 30000))},
      {"the bare name is still the null device: the usage (nothing split, status 1), a user's file NUL untouched",
       {{"NUL", data}}, {"nul", kSizeAnswers}, Std::kOpen, Std::kOpen, Std::kOpen, "", 0, 1, "usage:", "",
       {{"NUL", data}}},
  };
  for (const HostileCase& c : kCases) check(c);
}

}  // namespace
}  // namespace hewcut
