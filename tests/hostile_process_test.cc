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

// Every entry of the directory with its bytes ("NAME/" for a directory, "NAME|" for a FIFO).
Files snapshot(const TempDir& dir) {
  Files files;
  for (const std::string& name : dir.list()) {
    struct stat st;
    const bool seen = ::lstat(dir.file(name).c_str(), &st) == 0;
    if (seen && S_ISDIR(st.st_mode)) {
      files[name + "/"] = "";
    } else if (seen && S_ISFIFO(st.st_mode)) {
      files[name + "|"] = "";  // never opened: a FIFO would wait for a writer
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

// A run that cannot do what it was asked: on standard output, one line that says what failed
// and, where a file is to blame, names it with the system's reason; status 1; no file changed
// or left behind. Each row is a failure that once ended with no word, a word that was not
// true ("File not found" of a file that is there), or a dump of the script's statement.
struct WordedCase {
  const char* title;
  Files before;
  std::vector<std::string> fifos;  // made in the directory before the run
  std::vector<std::string> args;
  std::string input;         // the bytes on standard input
  std::string input_device;  // or, when not empty, the device standard input reads
  std::vector<std::string> env;  // "<dir>" stands for the run's directory
  rlim_t open_files;             // the child's descriptor limit; 0 for the caller's
  int exit_status;
  std::string says;  // on standard output
  Files after;
};

// Runs the row's command; `address_space` (bytes, 0 for none) limits the child's memory.
Ended run_worded(const WordedCase& c, const TempDir& dir, rlim_t address_space = 0) {
  TempDir capture;
  capture.write("in", c.input);
  std::vector<std::string> env;
  for (std::string entry : c.env) {
    const size_t at = entry.find("<dir>");
    if (at != std::string::npos) entry.replace(at, 5, dir.path());
    env.push_back(entry);
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    const std::string in = c.input_device.empty() ? capture.file("in") : c.input_device;
    if (!place(in, O_RDONLY, STDIN_FILENO) || !place(capture.file("out"), O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO) ||
        ::dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO) {
      ::_exit(127);
    }
    if (c.open_files > 0) {
      // Only the standard descriptors are the program's: none that the test runner's caller
      // left open counts against the limit.
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
      const struct rlimit limit = {c.open_files, c.open_files};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
    }
    if (address_space > 0) {
      const struct rlimit limit = {address_space, address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    testing::exec_in_child(program_path(), c.args, env, testing::kProgramTimeLimitSeconds);
  }
  Ended ended;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return ended;
  if (WIFEXITED(status)) ended.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  ended.out = capture.read("out");
  return ended;
}

TEST(HostileProcess, EveryFailureSaysWhatFailed) {
  const std::string data = pattern_bytes(70000, 31);
  const Files big = {{"BIG.TXT", data}};
  const Files split = with(big, pieces("BIG", data, 30000));
  const std::string digits(200, '1');
  const std::string list = "BIG      TXT     70000 12-01-94   9:15a\r\n";
  const Files listed = {{"BIG.TXT", data}, {"LST", list}};
  const Files joinable = with({{"ORIG", data}}, pieces("BIG", data, 30000));
  Files gap = joinable;
  gap.erase("BIG.002");
  const std::string line_too_long = "(line too long)";
  const WordedCase kCases[] = {
      {"an empty list file", with(big, {{"EMPTY", ""}}), {}, {"-b", "30000", "@EMPTY"}, "", "", {}, 0, 1,
       "hewcut: EMPTY: names no file\n", with(big, {{"EMPTY", ""}})},
      {"a list file whose lines are all skipped (header, empty, the directory's own entries)",
       with(big, {{"SKIP", " Volume in drive C\r\n\r\n.            <DIR>\r\n..           <DIR>\r\n"}}), {},
       {"@SKIP", kSizeAnswers}, "", "", {}, 0, 1, "SKIP names no file",
       with(big, {{"SKIP", " Volume in drive C\r\n\r\n.            <DIR>\r\n..           <DIR>\r\n"}})},
      {"an answer in /ans= longer than its field: refused, its question takes the next one", big, {},
       {"BIG.TXT", "/ans=s," + digits + ",30000,n,,n"}, "", "", {}, 0, 0,
       "An answer in /ans= may be at most 80 characters long: the next is taken",
       split},
      {"the same typed: refused, and the question asked again", big, {}, {"BIG.TXT"}, "s\n" + digits + "\n30000\nn\n\nn\n",
       "", {}, 0, 0, "The answer can be at most 80 characters long\nHow large should each file be (in bytes) ? Do you need", split},
      {"a temporary directory that does not exist: it is named, with the system's reason", big, {},
       {"BIG.TXT", "/ans=l,f,100,n,10,n,y,,n"}, "", "", {"TMPDIR=<dir>/gone"}, 0, 1,
       "Error in opening the work file: its directory cannot be made in TMPDIR ", big},
      {"no descriptor left for the program's own file: not a file that is missing", listed, {},
       {"-b", "30000", "@LST"}, "", "", {}, 4, 1, "hewcut: hewcut: Too many open files\n", listed},
      {"a join into a device this host does not have", joinable, {}, {"--join", "BIG.001", "prn"}, "", "", {}, 0, 1,
       "hewcut: prn: it names a device, not a file", joinable},
      {"a FIFO under a piece's name in a join: no gap, a piece that is not a file", gap, {"BIG.002"},
       {"--join", "BIG.001", "OUT"}, "", "", {}, 0, 1, "hewcut: BIG.002: not a regular file",
       with(gap, {{"BIG.002|", ""}})},
      {"an answer line longer than any field can hold, without a line end", big, {}, {"BIG.TXT"},
       "s\n" + std::string(70000, '9'), "", {}, 0, 1,
       "No answer on standard input for: How large should each file be (in bytes) ? " + line_too_long, big},
      {"standard input of endless NULs", big, {}, {"BIG.TXT"}, "", "/dev/zero", {}, 0, 1,
       "No answer on standard input for: Break to Size, Match, or Line count (S/M/L) ? " + line_too_long, big},
  };
  for (const WordedCase& c : kCases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
    for (const std::string& name : c.fifos) ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0644), 0);
    const Ended ended = run_worded(c, dir);
    EXPECT_EQ(ended.signal, 0) << "ended by a signal";
    EXPECT_EQ(ended.exit_status, c.exit_status) << ended.out;
    EXPECT_NE(ended.out.find(c.says), std::string::npos) << ended.out;
    EXPECT_EQ(ended.out.find("File not found"), std::string::npos) << ended.out;
    EXPECT_EQ(ended.out.find("Text too long"), std::string::npos) << ended.out;
    EXPECT_EQ(snapshot(dir), c.after);
  }
}

// Memory that runs out, at every limit on the address space from the least under which the
// program starts at all (below it the system's loader cannot map it or its libraries, status
// 127) up to one under which the join gets through: the join (which takes its buffer after its
// temporary file is made) either ends well, or says "hewcut: out of memory" with status 1 and
// leaves every file as it was, its temporary file removed; never a crash, not even where there
// is no room for the program's own start.
TEST(HostileProcess, MemoryThatRunsOutIsSaidAndLeavesNoTemporaryFile) {
#ifdef HEWCUT_TEST_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here leaves";
#else
  const std::string data = pattern_bytes(70000, 32);
  TempDir made;
  made.write("BIG.TXT", data);
  const WordedCase split = {"", {}, {}, {"-b", "30000", "--sums", "BIG.TXT"}, "", "", {}, 0, 0, "", {}};
  ASSERT_EQ(run_worded(split, made).exit_status, 0);
  Files before = snapshot(made);
  before.erase("BIG.TXT");
  const WordedCase join = {"", before, {}, {"--join", "BIG.001"}, "", "", {}, 0, 0, "", {}};
  constexpr rlim_t kStep = 16;  // KiB
  const WordedCase version = {"", {}, {}, {"--version"}, "", "", {}, 0, 0, "", {}};
  // Below the least limit the program does not start: its loader cannot map it or its
  // libraries (status 127), or, for the least limits, the system cannot even lay out the new
  // program's memory and ends the exec with SIGSEGV before any of its code runs.
  auto not_started = [&](rlim_t kib) {
    TempDir empty;
    const Ended ended = run_worded(version, empty, kib * 1024);
    return ended.exit_status == 127 || (ended.signal == SIGSEGV && ended.out.empty());
  };
  rlim_t starts = 1024;
  for (; not_started(starts); starts += kStep) {
    ASSERT_LT(starts, rlim_t{1} << 20) << "the program never started";
  }
  int out_of_memory = 0;
  for (rlim_t kib = starts;; kib += kStep) {
    SCOPED_TRACE("address space " + std::to_string(kib) + " KiB");
    ASSERT_LT(kib, rlim_t{1} << 20) << "the join never got through";
    TempDir dir;
    for (const auto& [name, bytes] : before) dir.write(name, bytes);
    const Ended ended = run_worded(join, dir, kib * 1024);
    EXPECT_EQ(ended.signal, 0) << "ended by a signal";
    if (ended.exit_status == 0) {
      EXPECT_EQ(snapshot(dir), with(before, {{"BIG.TXT", data}}));
      break;
    }
    EXPECT_EQ(ended.exit_status, 1) << ended.out;
    EXPECT_EQ(ended.out, "hewcut: out of memory\n");
    EXPECT_EQ(snapshot(dir), before);
    ++out_of_memory;
  }
  EXPECT_GT(out_of_memory, 0) << "no limit was low enough to be met";
#endif
}

}  // namespace
}  // namespace hewcut
