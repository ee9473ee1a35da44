/*
 * Drives a tmux session through shell commands: tmux() builds the command line, command_output()
 * runs it, and results are judged by the printed text alone. The socket name made in the
 * constructor ties the calls to one server. start() must come first, since it creates the session
 * t that keys() and screen() address; the destructor ends the server.
 */
#include "terminal_session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace hewcut::testing {

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A single quote inside closes the quoted run, adds an escaped quote and opens a new run: it's
// becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool TerminalSession::available() { return !command_output("command -v tmux").empty(); }

TerminalSession::TerminalSession() {
  static std::atomic<int> sessions{0};
  // The process id separates test processes running at once, the counter the sessions within one
  // process.
  socket_ = "hewcut-test-" + std::to_string(::getpid()) + "-" + std::to_string(sessions++);
}

TerminalSession::~TerminalSession() { command_output(tmux("kill-server") + " 2>/dev/null"); }

std::string TerminalSession::tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }

bool TerminalSession::start(const std::string& shell_command, int width, int height) {
  // The echo after && runs only if tmux succeeded, as command_output() drops the exit status.
  const std::string started = command_output(tmux("new-session -d -s t -x " + std::to_string(width) + " -y " +
                                                  std::to_string(height) + " " + shell_quote(shell_command)) +
                                             " && echo started");
  return started.find("started") != std::string::npos;
}

// The keys go unquoted, so the shell splits "y Up F1" into three arguments.
void TerminalSession::keys(const std::string& keys) const { command_output(tmux("send-keys -t t " + keys)); }

std::string TerminalSession::screen(int history) const {
  return command_output(tmux("capture-pane -p -J -t t" + (history > 0 ? " -S -" + std::to_string(history) : "")));
}

bool TerminalSession::wait_for(const std::string& text, int times) const {
  // A generous deadline: a loaded machine running the sanitizer build may be slow to draw.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const std::string now = screen(200);
    int found = 0;
    // Advancing by one counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = now.find(text); at != std::string::npos; at = now.find(text, at + 1)) ++found;
    if (found >= times) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace hewcut::testing
