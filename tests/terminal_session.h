// A real terminal for tests: a detached tmux session on a server socket of its own, into
// which keys are typed (send-keys) and whose screen is read back (capture-pane).
#pragma once

#include <string>

namespace hewcut::testing {

// What a shell command writes on its standard output.
std::string command_output(const std::string& command);

// The text quoted for a POSIX shell.
std::string shell_quote(const std::string& text);

class TerminalSession {
 public:
  // Whether tmux is installed.
  static bool available();

  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Runs a shell command in a fresh pane of the given size; false when tmux refuses.
  bool start(const std::string& shell_command, int width = 80, int height = 24);

  // Types keys as tmux names them ("s", "10000", "Enter", "Space", "F1", "C-c").
  void keys(const std::string& keys) const;

  // The pane's text, with `history` lines of scroll-back above it.
  std::string screen(int history = 0) const;

  // Waits until the screen (with 200 lines of scroll-back) shows `text` at least `times` times;
  // false when it does not within about ten seconds.
  bool wait_for(const std::string& text, int times = 1) const;

 private:
  std::string tmux(const std::string& args) const;
  std::string socket_;
};

}  // namespace hewcut::testing
