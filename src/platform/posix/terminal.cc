#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host_calls.h"
#include "platform/posix/signals.h"
#include "platform/scratch.h"
#include "platform/temporary.h"

namespace hewcut::platform {

namespace {

// The settings in force before a key was read, and the key mode's own; `saved_valid` is set
// while the terminal is in key mode. Plain globals, read by the signal handlers.
struct termios saved_settings;
struct termios key_settings;
volatile sig_atomic_t saved_valid = 0;

// The columns of the status line shown on standard error: set by the console, read by the
// signal handlers.
volatile sig_atomic_t status_columns = 0;

// Blanks the status line with the calls a signal handler may make.
void erase_status_from_signal() {
  static const char kBlanks[] = "                                                                ";
  const int columns = status_columns;
  if (columns <= 0) return;
  ssize_t ignored = ::write(STDERR_FILENO, "\r", 1);
  for (int left = columns; left > 0; left -= static_cast<int>(sizeof kBlanks - 1)) {
    const size_t n = left < static_cast<int>(sizeof kBlanks - 1) ? static_cast<size_t>(left) : sizeof kBlanks - 1;
    ignored = ::write(STDERR_FILENO, kBlanks, n);
  }
  ignored = ::write(STDERR_FILENO, "\r", 1);
  (void)ignored;
  status_columns = 0;
}

// Whether this process's group owns the terminal: settings changed from the background would
// stop the process (SIGTTOU).
bool terminal_in_foreground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

// The break signals (the break key, Ctrl-\, a hang-up, a termination request).
extern "C" void on_break(int signal_number) {
  if (saved_valid) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    saved_valid = 0;
  }
  erase_status_from_signal();
  remove_scratch_from_signal();
  remove_temporary_from_signal();
  remove_parts_ahead_from_signal();
  signal_filter_from_signal(signal_number);
  // End as the break key ends any program here, so that a calling script sees the
  // interruption (files already closed by their pieces stay as they are on disk).
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// The stop key (Ctrl-Z): the shell gets the terminal as it was, the process stops as any
// program does, and on_continue puts the key mode back when it goes on.
extern "C" void on_stop(int signal_number) {
  const int saved_errno = errno;
  if (saved_valid && terminal_in_foreground()) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  erase_status_from_signal();
  struct sigaction stop;
  struct sigaction handler;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(signal_number, &stop, &handler);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::raise(signal_number);
  // The signal is blocked while its handler runs; letting it through stops the process here.
  // A process whose group no shell controls (an orphaned group) is not stopped: it goes on
  // at once, and the key it waits for must still come in key mode.
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::sigaction(signal_number, &handler, nullptr);
  if (saved_valid && terminal_in_foreground()) ::tcsetattr(STDIN_FILENO, TCSANOW, &key_settings);
  errno = saved_errno;
}

// Going on after a stop (by the stop key or otherwise) while a key is awaited: the key mode
// again, when the process is back in the foreground (from the background it is set when the
// process is brought forward, which continues it once more).
extern "C" void on_continue(int) {
  const int saved_errno = errno;
  if (saved_valid && terminal_in_foreground()) ::tcsetattr(STDIN_FILENO, TCSANOW, &key_settings);
  errno = saved_errno;
}

bool enter_key_mode() {
  struct termios current;
  if (::tcgetattr(STDIN_FILENO, &current) != 0) return false;
  saved_settings = current;
  // No line editing and no echo; ISIG stays on so that the interrupt key still works. The
  // output settings stay as they are: the console writes one line feed for a line end, and
  // the terminal's output processing (OPOST, ONLCR) takes it back to the start of the line.
  current.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  current.c_cc[VMIN] = 1;
  current.c_cc[VTIME] = 0;
  key_settings = current;
  saved_valid = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &key_settings) != 0) {
    saved_valid = 0;
    return false;
  }
  return true;
}

// Waits up to `ms` milliseconds for another byte of an escape sequence.
bool read_more(uint8_t* byte, int ms) {
  struct pollfd p = {STDIN_FILENO, POLLIN, 0};
  const int ready = retry_interrupted([&] { return ::poll(&p, 1, ms); });
  if (ready <= 0) return false;
  return ::read(STDIN_FILENO, byte, 1) == 1;
}


}  // namespace

namespace {

// Installs a handler, unless the caller set the signal to be ignored (a job started in the
// background, a caller that wants no stop): an ignored signal stays ignored.
void handle_unless_ignored(int signal_number, void (*handler)(int), int flags) {
  struct sigaction old;
  if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void start_break_checking() {
  for (int signal_number : kBreakSignals) handle_unless_ignored(signal_number, on_break, 0);
  // A stop and its continuation return to what the process was doing (a read is taken up again).
  handle_unless_ignored(SIGTSTP, on_stop, SA_RESTART);
  handle_unless_ignored(SIGCONT, on_continue, SA_RESTART);
  // A standard output that goes away (a closed pipe) must not kill the process in the middle
  // of a piece: the write fails instead, and the console reports it.
  ::signal(SIGPIPE, SIG_IGN);
}

void restore_terminal() {
  if (saved_valid) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    saved_valid = 0;
  }
}

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }
bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

void note_status_columns(size_t columns) {
  status_columns = columns > 32767 ? 32767 : static_cast<sig_atomic_t>(columns);
}

int stderr_terminal_width() {
  struct winsize size;
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}


bool read_key(Key* key) {
  bool changed = enter_key_mode();
  uint8_t byte = 0;
  const ssize_t n = retry_interrupted([&] { return ::read(STDIN_FILENO, &byte, 1); });
  std::string bytes;
  if (n == 1) {
    bytes.push_back(static_cast<char>(byte));
    // An escape character followed at once by more bytes is an escape sequence; alone (no
    // byte within a short time) it is the Esc key.
    if (byte == 0x1B) {
      while (!key_sequence_complete(bytes) && bytes.size() < 8 && read_more(&byte, bytes.size() == 1 ? 50 : 200)) {
        bytes.push_back(static_cast<char>(byte));
      }
    }
  }
  if (changed) restore_terminal();
  if (n != 1) return false;
  *key = decode_key(bytes);
  return true;
}


}  // namespace hewcut::platform
