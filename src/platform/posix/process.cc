#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/host_calls.h"
#include "platform/posix/signals.h"

extern char** environ;

namespace hewcut::platform {

namespace {

// What the process was started with, for the filters it starts: which of the signals that it
// ignores itself were ignored already, and its signal mask.
struct StartingSignals {
  bool pipe_ignored = false;
  bool file_size_ignored = false;
  sigset_t mask;
  bool noted = false;
};
StartingSignals starting;

// The filter running now (0: none), for the break signals' handler: set while its process is
// there to be signalled, cleared before it is reaped, so that its number is never another
// process's.
volatile sig_atomic_t running_filter = 0;

bool ignored_now(int signal_number) {
  struct sigaction now;
  return ::sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void note_starting_signals() {
  if (starting.noted) return;
  starting.pipe_ignored = ignored_now(SIGPIPE);
  starting.file_size_ignored = ignored_now(SIGXFSZ);
  ::sigprocmask(SIG_SETMASK, nullptr, &starting.mask);
  starting.noted = true;
}

bool descriptor_is_open(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

// Gives a closed standard descriptor the null device. The lowest free number is the one
// asked for when the lower ones are open, which holds as they are filled in order; a host
// that still hands out another number gets it moved into place.
bool fill_with_null_device(int descriptor) {
  const int fd = retry_interrupted([] { return ::open("/dev/null", O_RDWR); });
  if (fd < 0) return false;
  if (fd == descriptor) return true;
  const bool moved = ::dup2(fd, descriptor) == descriptor;
  ::close(fd);
  return moved;
}

}  // namespace

void start_process() {
  note_starting_signals();
  for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (descriptor_is_open(descriptor)) continue;
    if (!fill_with_null_device(descriptor)) {
      // Nothing may be opened while a standard number is free; standard error, when it is
      // open, says why the program did not start.
      if (descriptor_is_open(STDERR_FILENO)) {
        std::string message = "Error in opening /dev/null for a closed standard descriptor";
        message += line_end_bytes(kConsoleLineEnd);
        write_stderr(message.data(), message.size());
      }
      std::_Exit(1);
    }
  }
  // Past the file-size limit the write fails with EFBIG and the run reports it as any failed
  // write, instead of the process dying with a piece cut short and no word said.
  ::signal(SIGXFSZ, SIG_IGN);
  // The console's character set is the one the process was started with.
  console_is_utf8();
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

namespace {

// The spawn's settings, freed with it.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

}  // namespace

std::optional<Filter> start_filter(const std::string& command, const std::string& file) {
  note_starting_signals();  // where start_process did not run (a test in its own process)
  // A caller that ignores SIGCHLD would have the filter reaped before its status is known.
  if (ignored_now(SIGCHLD)) ::signal(SIGCHLD, SIG_DFL);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail_with(errno), std::nullopt;
  SpawnSettings settings;
  // The read end becomes the command's standard input (dup2 leaves it open across exec); both
  // ends themselves close on exec.
  int error = ::posix_spawn_file_actions_adddup2(&settings.actions, ends[0], STDIN_FILENO);
  sigset_t to_default;
  sigemptyset(&to_default);
  if (!starting.pipe_ignored) sigaddset(&to_default, SIGPIPE);
  if (!starting.file_size_ignored) sigaddset(&to_default, SIGXFSZ);
  if (error == 0) error = ::posix_spawnattr_setsigdefault(&settings.attributes, &to_default);
  if (error == 0) error = ::posix_spawnattr_setsigmask(&settings.attributes, &starting.mask);
  if (error == 0) {
    error = ::posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  // The environment as it is, FILE replaced.
  const std::string file_entry = "FILE=" + file;
  std::vector<char*> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "FILE=", 5) != 0) environment.push_back(*entry);
  }
  environment.push_back(const_cast<char*>(file_entry.c_str()));
  environment.push_back(nullptr);
  char shell[] = "sh";
  char option[] = "-c";
  char* const arguments[] = {shell, option, const_cast<char*>(command.c_str()), nullptr};
  pid_t process = -1;
  if (error == 0) {
    // A break between the start and the record would leave the filter without its signal.
    BreakSignalsHeld held;
    error = ::posix_spawn(&process, "/bin/sh", &settings.actions, &settings.attributes, arguments, environment.data());
    if (error == 0) running_filter = process;
  }
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    return fail_with(error), std::nullopt;
  }
  return Filter{ends[1], process};
}

std::optional<FilterEnd> wait_for_filter(int64_t process) {
  const pid_t pid = static_cast<pid_t>(process);
  // Waited for without reaping it, so that the break signals' handler never has a number that
  // was given to another process since; then taken off the record and reaped.
  siginfo_t ended;
  std::memset(&ended, 0, sizeof ended);
  const int waited = retry_interrupted([&] { return ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT); });
  int status = 0;
  pid_t reaped = -1;
  {
    BreakSignalsHeld held;
    if (running_filter == pid) running_filter = 0;
    reaped = retry_interrupted([&] { return ::waitpid(pid, &status, 0); });
  }
  if (waited < 0 || reaped < 0) return fail_with(errno), std::nullopt;
  if (WIFSIGNALED(status)) return FilterEnd{true, WTERMSIG(status)};
  return FilterEnd{false, WEXITSTATUS(status)};
}

std::string filter_refusal() { return {}; }

void signal_filter_from_signal(int signal_number) {
  const pid_t pid = running_filter;
  if (pid > 0) ::kill(pid, signal_number);
}

}  // namespace hewcut::platform
