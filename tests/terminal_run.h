// The built program on a pseudo-terminal of its own (its standard input and output), in a
// directory, for tests that type keys, send signals and look at the terminal's modes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace hewcut::testing {

class TerminalRun {
 public:
  // The terminal is set as a login shell leaves it; the break and stop signals are at their
  // defaults in the program, except those in `ignored`. An environment that sets HEWCUT_FAULT
  // runs the program with the fault hook.
  TerminalRun(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env = {},
              const std::vector<int>& ignored = {});
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  ~TerminalRun();  // kills a program that has not ended

  // Reads what the program wrote, for up to `ms` milliseconds or until `done` holds.
  bool wait_until(const std::function<bool()>& done, int ms = 60000);
  bool wait_for_output(const std::string& text, size_t occurrence = 1);

  // Whether the terminal has line editing and echo on (as before the program read a key).
  bool terminal_cooked() const;
  // Whether the terminal is in the program's key mode (no line editing).
  bool in_key_mode() const;

  void type(const std::string& keys);
  void signal(int number);

  // The signal that ended the program, 0 when it exited, -1 when it did not end. What it
  // wrote last is read too.
  int wait_for_end();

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

}  // namespace hewcut::testing
