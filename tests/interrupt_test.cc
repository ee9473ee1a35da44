// The break signals (SIGINT, SIGQUIT, SIGHUP) sent to a run in progress, or typed: the process
// ends by the signal, the terminal's settings are as they were before it read a key, and the
// pieces completed before the signal are whole; a signal key that does not end the run leaves
// the key mode on. The program runs on a pseudo-terminal of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace hewcut {
namespace {

using testing::pattern_bytes;
using testing::program_path;
using testing::TempDir;

using Clock = std::chrono::steady_clock;

std::string piece_name(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "BIG.%03d", number);
  return name;
}

// The program on a pseudo-terminal (its standard input and output), in a directory.
class TerminalRun {
 public:
  TerminalRun(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env = {},
              const std::vector<int>& ignored = {}) {
    // A terminal as a login shell leaves it. Every control character is set: one left to
    // chance (VSTOP, VLNEXT, VKILL...) could be a key the test types, which the terminal would
    // then take for itself.
    struct termios cooked{};
    cooked.c_iflag = ICRNL | IXON;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS8 | CREAD;
    cooked.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    cooked.c_cc[VINTR] = 0x03;
    cooked.c_cc[VQUIT] = 0x1C;
    cooked.c_cc[VERASE] = 0x7F;
    cooked.c_cc[VKILL] = 0x15;
    cooked.c_cc[VEOF] = 0x04;
    cooked.c_cc[VSTART] = 0x11;
    cooked.c_cc[VSTOP] = 0x13;
    cooked.c_cc[VSUSP] = 0x1A;
    cooked.c_cc[VREPRINT] = 0x12;
    cooked.c_cc[VWERASE] = 0x17;
    cooked.c_cc[VLNEXT] = 0x16;
    cooked.c_cc[VDISCARD] = 0x0F;
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 0;
    ::cfsetispeed(&cooked, B38400);
    ::cfsetospeed(&cooked, B38400);
    pid_ = ::forkpty(&master_, nullptr, &cooked, nullptr);
    if (pid_ == 0) {
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      // A user at a terminal has the break and stop signals at their defaults; a test runner
      // started in the background passes them on ignored, and the program keeps an ignored one
      // ignored (as `ignored` asks for some). Ctrl-\ dumps no core into the test's directory.
      for (int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) ::signal(number, SIG_DFL);
      for (int number : ignored) ::signal(number, SIG_IGN);
      const struct rlimit no_core = {0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv;
      const std::string program = program_path();
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::alarm(120);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    EXPECT_GT(pid_, 0) << "forkpty failed";
  }
  ~TerminalRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads what the program wrote, for up to `ms` milliseconds or until `done` holds.
  bool wait_until(const std::function<bool()>& done, int ms = 60000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      struct pollfd p = {master_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<size_t>(n));
      }
    }
    return true;
  }
  bool wait_for_output(const std::string& text, size_t occurrence = 1) {
    return wait_until([&] {
      size_t count = 0;
      for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++count;
      return count >= occurrence;
    });
  }

  // Whether the terminal has line editing and echo on (as before the program read a key).
  bool terminal_cooked() const {
    struct termios t;
    return ::tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }

  void type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  void signal(int number) { ::kill(pid_, number); }

  // The signal that ended the program, 0 when it exited. What it wrote last is read too.
  int wait_for_end() {
    wait_until([&] {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
      ended_ = true;
      end_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    });
    for (;;) {
      struct pollfd p = {master_, POLLIN, 0};
      char buffer[4096];
      if (::poll(&p, 1, 100) <= 0) break;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return ended_ ? end_signal_ : -1;
  }

  const std::string& output() const { return output_; }
  int exit_status() const { return exit_status_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  int end_signal_ = 0;
  int exit_status_ = -1;
  std::string output_;
};

// Interrupted while it waits for the key before the third piece, with the terminal in its
// key mode: the process ends by the signal, the terminal is restored, pieces 1 and 2 are
// whole, piece 3 was never begun.
TEST(Interrupt, WhileWaitingForAKeyTheTerminalIsRestored) {
  struct Case {
    const char* title;
    std::string typed;  // keys that make the terminal send the signal, or
    int sent;           // the signal sent to the process
    int ends_by;
  } cases[] = {
      {"the break signal sent to the process", "", SIGINT, SIGINT},
      {"the break key typed", "\x03", 0, SIGINT},
      {"Ctrl-\\ typed (SIGQUIT)", "\x1c", 0, SIGQUIT},
      {"a hang-up sent", "", SIGHUP, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    const std::string input = pattern_bytes(25000, 11);
    dir.write("BIG.TXT", input);
    TerminalRun run({"BIG.TXT", "/ans=s,10000,n,,y"}, dir.path());
    const std::string prompt = "Press any key to continue. ";
    ASSERT_TRUE(run.wait_for_output(prompt, 1)) << run.output();
    run.type("x");
    ASSERT_TRUE(run.wait_for_output(prompt, 2)) << run.output();
    run.type("x");
    ASSERT_TRUE(run.wait_for_output(prompt, 3)) << run.output();
    // The program switches the terminal to its key mode as it starts to wait.
    ASSERT_TRUE(run.wait_until([&] { return !run.terminal_cooked(); })) << "the key mode never came";
    if (c.sent != 0) run.signal(c.sent);
    if (!c.typed.empty()) run.type(c.typed);
    EXPECT_EQ(run.wait_for_end(), c.ends_by);
    EXPECT_TRUE(run.terminal_cooked()) << "the terminal was left in key mode";
    EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 10000));
    EXPECT_EQ(dir.read("BIG.002"), input.substr(10000, 10000));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BIG.001", "BIG.002", "BIG.TXT"}));
    EXPECT_EQ(dir.read("BIG.TXT"), input);
  }
}

// A signal key typed at the key prompt that does not end the run: the caller set its signal
// to be ignored, or the stop key where no shell takes the process back (its process group
// has no shell: the stop does not happen). The key after it is still read in key mode, one
// keystroke without Enter, and the run goes on to its end.
TEST(Interrupt, ASignalKeyThatDoesNotEndTheRunLeavesTheKeyModeOn) {
  struct Case {
    const char* title;
    std::string typed;
    std::vector<int> ignored;
  } cases[] = {
      {"the break key, ignored by the caller", "\x03", {SIGINT}},
      {"Ctrl-\\, ignored by the caller", "\x1c", {SIGQUIT}},
      {"the stop key, ignored by the caller", "\x1a", {SIGTSTP}},
      {"the stop key with no shell to stop for", "\x1a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    const std::string input = pattern_bytes(25000, 12);
    dir.write("BIG.TXT", input);
    TerminalRun run({"BIG.TXT", "/ans=s,10000,n,,y"}, dir.path(), {}, c.ignored);
    const std::string prompt = "Press any key to continue. ";
    ASSERT_TRUE(run.wait_for_output(prompt, 1)) << run.output();
    ASSERT_TRUE(run.wait_until([&] { return !run.terminal_cooked(); })) << "the key mode never came";
    run.type(c.typed);
    // Given the time to take the signal (a key typed at once with it would be read before
    // the terminal changed), the terminal is in key mode still, or again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_FALSE(run.terminal_cooked()) << "the key mode is off after the signal key";
    run.type("x");
    ASSERT_TRUE(run.wait_for_output(prompt, 2)) << run.output();
    run.type("x");
    ASSERT_TRUE(run.wait_for_output(prompt, 3)) << run.output();
    run.type("x");
    EXPECT_EQ(run.wait_for_end(), 0);
    EXPECT_EQ(run.exit_status(), 0) << run.output();
    EXPECT_TRUE(run.terminal_cooked()) << "the terminal was left in key mode";
    EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 10000));
    EXPECT_EQ(dir.read("BIG.002"), input.substr(10000, 10000));
    EXPECT_EQ(dir.read("BIG.003"), input.substr(20000));
    EXPECT_EQ(dir.read("BIG.TXT"), input);
  }
}

// The dialog answered at the keyboard (each one-key answer read in the terminal's key mode),
// then a write that fails: the process ends with its message and status 1, the terminal as
// it was.
TEST(Interrupt, AFailedWriteAfterKeyAnswersLeavesTheTerminalAsItWas) {
  TempDir dir;
  const std::string input = pattern_bytes(25000, 11);
  dir.write("BIG.TXT", input);
  TerminalRun run({"BIG.TXT"}, dir.path(), {"HEWCUT_FAULT=write:2"});
  const std::vector<std::pair<std::string, std::string>> dialog = {
      {"(S/M/L) ? ", "s"},
      {"(in bytes) ? ", "10000\r"},
      {"(Y/N) ? ", "n"},
      {"ONE YOU ARE ON NOW): ", "\r"},
      {"(default=N)? ", "n"},
  };
  for (const auto& [prompt, keys] : dialog) {
    ASSERT_TRUE(run.wait_for_output(prompt)) << run.output();
    run.type(keys);
  }
  EXPECT_EQ(run.wait_for_end(), 0);
  EXPECT_EQ(run.exit_status(), 1);
  EXPECT_NE(run.output().find("Error in writing BIG.002: No space left on device"), std::string::npos) << run.output();
  EXPECT_TRUE(run.terminal_cooked()) << "the terminal was left in key mode";
  EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 10000));
  EXPECT_EQ(dir.read("BIG.TXT"), input);
}

// The bytes of a file from an offset (fewer at its end).
std::string read_at(const std::string& path, uint64_t offset, size_t n) {
  std::string bytes(n, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY);
  size_t got = 0;
  while (fd >= 0 && got < n) {
    const ssize_t r = ::pread(fd, bytes.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  if (fd >= 0) ::close(fd);
  bytes.resize(got);
  return bytes;
}

// Interrupted in the middle of copying: every piece but the one being written is whole; the
// one being written holds the start of its bytes. The input is a sparse 8 GiB file with marks
// at the start and end of every piece, so that the run is still copying when the signal comes
// however late it comes, while the pieces up to then stay small.
TEST(Interrupt, WhileCopyingCompletedPiecesAreWhole) {
  TempDir dir;
  constexpr uint64_t kPiece = 32ull << 20;
  constexpr uint64_t kInputSize = 256 * kPiece;
  const std::string input_path = dir.file("BIG.TXT");
  {
    const int fd = ::open(input_path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kInputSize)), 0);
    for (uint64_t k = 0; k < 256; ++k) {
      const std::string head = "start of piece " + std::to_string(k + 1);
      const std::string tail = "end of piece " + std::to_string(k + 1);
      ASSERT_EQ(::pwrite(fd, head.data(), head.size(), static_cast<off_t>(k * kPiece)), static_cast<ssize_t>(head.size()));
      ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>((k + 1) * kPiece - tail.size())),
                static_cast<ssize_t>(tail.size()));
    }
    ::close(fd);
  }
  TerminalRun run({"BIG.TXT", "/ans=s," + std::to_string(kPiece) + ",n,,n"}, dir.path());
  ASSERT_TRUE(run.wait_for_output(" --> BIG.004")) << run.output();
  run.signal(SIGINT);
  ASSERT_EQ(run.wait_for_end(), SIGINT) << "the run ended before the signal";
  EXPECT_TRUE(run.terminal_cooked());
  int pieces = 0;
  while (dir.exists(piece_name(pieces + 1))) ++pieces;
  ASSERT_GE(pieces, 4);
  for (int i = 1; i <= pieces; ++i) {
    SCOPED_TRACE(piece_name(i));
    const std::string piece = dir.read(piece_name(i));
    const std::string expected = read_at(input_path, static_cast<uint64_t>(i - 1) * kPiece, kPiece);
    if (i < pieces) {
      EXPECT_TRUE(piece == expected) << "piece of " << piece.size() << " bytes";
    } else {
      EXPECT_TRUE(expected.compare(0, piece.size(), piece) == 0) << "the last piece is not the start of its bytes";
    }
  }
  EXPECT_EQ(read_at(input_path, 0, 16), "start of piece 1");
  EXPECT_EQ(read_at(input_path, kInputSize - 16, 16), "end of piece 256");
}

}  // namespace
}  // namespace hewcut
