#include "terminal_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "harness.h"
#include "program_runs.h"

namespace hewcut::testing {

using Clock = std::chrono::steady_clock;

TerminalRun::TerminalRun(const std::vector<std::string>& args, const std::string& cwd,
                         const std::vector<std::string>& env, const std::vector<int>& ignored) {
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
    exec_in_child(sets_fault(env) ? faults_program_path() : program_path(), args, env, 120);
  }
  EXPECT_GT(pid_, 0) << "forkpty failed";
}

TerminalRun::~TerminalRun() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool TerminalRun::wait_until(const std::function<bool()>& done, int ms) {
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

bool TerminalRun::wait_for_output(const std::string& text, size_t occurrence) {
  return wait_until([&] {
    size_t count = 0;
    for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++count;
    return count >= occurrence;
  });
}

bool TerminalRun::terminal_cooked() const {
  struct termios t;
  return ::tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

bool TerminalRun::in_key_mode() const {
  struct termios t;
  return ::tcgetattr(master_, &t) == 0 && !(t.c_lflag & ICANON);
}

void TerminalRun::type(const std::string& keys) {
  ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void TerminalRun::signal(int number) { ::kill(pid_, number); }

int TerminalRun::wait_for_end() {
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

}  // namespace hewcut::testing
