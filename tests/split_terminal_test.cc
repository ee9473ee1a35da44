// The splitting dialog in a real terminal: every question answered by keystrokes, one wrong
// answer asked again, and the pause before every piece.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "harness.h"

namespace hewcut {
namespace {

using testing::program_path;
using testing::TempDir;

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

// The output of a shell command.
std::string command_output(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// A detached terminal session that runs one command; keys are typed into it and its screen
// read back.
class TerminalSession {
 public:
  TerminalSession(const std::string& directory, const std::string& command)
      : name_("hewcut-test-" + std::to_string(::getpid())) {
    const std::string shell = "cd " + shell_quote(directory) + " && " + command + "; echo \"EXIT=$?\"; sleep 60";
    std::system(("tmux kill-session -t " + name_ + " 2>/dev/null").c_str());
    started_ = std::system(("tmux new-session -d -s " + name_ + " -x 120 -y 60 " + shell_quote(shell)).c_str()) == 0;
  }
  ~TerminalSession() { std::system(("tmux kill-session -t " + name_ + " 2>/dev/null").c_str()); }

  bool started() const { return started_; }

  // Types keys as tmux names them ("s", "Enter", "Space").
  void keys(const std::string& keys) {
    std::system(("tmux send-keys -t " + name_ + " " + keys).c_str());
  }

  std::string screen() const { return command_output("tmux capture-pane -p -J -t " + name_ + " -S -200"); }

  // Waits until the screen holds `text` `times` times; false when it does not come.
  bool wait_for(const std::string& text, int times = 1) const {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const std::string now = screen();
      int found = 0;
      for (size_t at = now.find(text); at != std::string::npos; at = now.find(text, at + 1)) ++found;
      if (found >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string name_;
  bool started_ = false;
};

TEST(SplitInTerminal, EveryQuestionByKeystrokesWithPauses) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string input;
  for (int i = 0; i < 25000; ++i) input += static_cast<char>('A' + i % 23);
  dir.write("big.txt", input);

  TerminalSession terminal(dir.path(), shell_quote(program_path()) + " big.txt");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.wait_for("(S/M/L) ? ")) << terminal.screen();
  terminal.keys("s");
  ASSERT_TRUE(terminal.wait_for("How large should each file be (in bytes) ? ")) << terminal.screen();
  terminal.keys("10000 Enter");
  ASSERT_TRUE(terminal.wait_for("Do you need to break at a line or string (Y/N) ? ")) << terminal.screen();
  terminal.keys("x");  // not Y or N: asked again
  ASSERT_TRUE(terminal.wait_for("Do you need to break at a line or string (Y/N) ? ", 2)) << terminal.screen();
  terminal.keys("n");
  ASSERT_TRUE(terminal.wait_for("(default=ONE YOU ARE ON NOW): ")) << terminal.screen();
  terminal.keys("Enter");
  ASSERT_TRUE(terminal.wait_for("(default=N)? ")) << terminal.screen();
  terminal.keys("y");
  for (int piece = 1; piece <= 3; ++piece) {
    ASSERT_TRUE(terminal.wait_for("Press any key to continue. ", piece)) << terminal.screen();
    terminal.keys("Space");
    ASSERT_TRUE(terminal.wait_for(" --> BIG.00" + std::to_string(piece))) << terminal.screen();
  }
  ASSERT_TRUE(terminal.wait_for("EXIT=0")) << terminal.screen();

  const std::string screen = terminal.screen();
  EXPECT_NE(screen.find("Break to Size, Match, or Line count (S/M/L) ? s"), std::string::npos) << screen;
  EXPECT_NE(screen.find("(in bytes) ? 10000"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Insert new disk"), std::string::npos) << "no drive was chosen";
  EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 10000));
  EXPECT_EQ(dir.read("BIG.002"), input.substr(10000, 10000));
  EXPECT_EQ(dir.read("BIG.003"), input.substr(20000));
}

}  // namespace
}  // namespace hewcut
