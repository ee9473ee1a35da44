// GetKey, SetCursor and ClearScreen in a real terminal: the test binary runs a small dialog
// inside a tmux pane, keys are sent with send-keys and the screen is read with capture-pane.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "fast/fast_paths.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "io/console.h"
#include "platform/terminal.h"
#include "tests/harness.h"
#include "tests/terminal_session.h"

namespace hewcut {
namespace {

// The dialog run inside the pane; started only by the tests below, through the environment.
TEST(TerminalPane, Dialog) {
  const char* mode = std::getenv("HEWCUT_TERMINAL_DIALOG");
  if (!mode) GTEST_SKIP() << "runs only inside the tmux pane of the Terminal tests";
  platform::start_break_checking();
  FullMachine m;
  testing::assemble(m,
                    "Print \"ready\\n\\0\n"
                    "GetKey 1\nGetKey 2\nGetKey 3\nGetKey 4\nGetKey 5\n"
                    "ClearScreen\n"
                    "SetCursor \"5\\0,3\n"  // row 5, column from counter 3
                    "Print \"[\\0,1,\"|\\0,2,\"|\\0,3,\"|\\0,4,\"|\\0,5,\"]\\0\n");
  testing::lay_out_fields(m, {1, 1, 1, 1, 1});
  m.counters[2] = 10;
  run(m);
  struct termios t;
  ::tcgetattr(STDIN_FILENO, &t);
  bool restored = (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
  console_write(restored ? "\nsettings restored\n" : "\nsettings changed\n");
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // Starts the dialog in a fresh 80x24 pane; when it has ended, the shell shows the
  // terminal's echo and line-editing settings.
  void start() {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    dir_.write("pane.sh",
               "trap true INT\n"
               "HEWCUT_TERMINAL_DIALOG=1 \"$1\" --gtest_filter=TerminalPane.Dialog\n"
               "echo\n"
               "stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(echo|icanon)$' | tr '\\n' ' '\n"
               "echo settled\n"
               "sleep 60\n");
    ASSERT_TRUE(terminal_.start("sh " + testing::shell_quote(dir_.file("pane.sh")) + " " + testing::shell_quote(self)));
    ASSERT_TRUE(terminal_.wait_for("ready")) << terminal_.screen();
  }
  // The settings as the shell showed them after the dialog: restored means echo and line
  // editing are on again.
  static bool settings_restored(const std::string& shown) {
    return shown.find(" echo ") != std::string::npos && shown.find("icanon") != std::string::npos &&
           shown.find("-echo ") == std::string::npos && shown.find("-icanon") == std::string::npos;
  }
  testing::TempDir dir_;
  testing::TerminalSession terminal_;
};

TEST_F(Terminal, KeysExtendedKeysCursorAndClearScreen) {
  start();
  terminal_.keys("y Up F1");
  ASSERT_TRUE(terminal_.wait_for("settled")) << terminal_.screen();
  std::string shown = terminal_.screen();
  // The screen was cleared ("ready" is gone) and the answer stands at row 5, column 10.
  EXPECT_EQ(shown.find("ready"), std::string::npos) << shown;
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end; (end = shown.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(shown.substr(start, end - start));
  }
  ASSERT_GT(rows.size(), 6u) << shown;
  // y; Up gives the empty text and then its scan code 0x48; F1 gives empty and then 0x3B.
  EXPECT_EQ(rows[5], std::string(10, ' ') + "[y||H||;]") << shown;
  EXPECT_NE(shown.find("settings restored"), std::string::npos) << shown;
  EXPECT_TRUE(settings_restored(shown)) << shown;
}

TEST_F(Terminal, BreakKeyLeavesTheTerminalAsItWas) {
  start();
  terminal_.keys("C-c");
  ASSERT_TRUE(terminal_.wait_for("settled")) << terminal_.screen();
  std::string shown = terminal_.screen();
  EXPECT_EQ(shown.find("settings"), std::string::npos) << shown;  // ended at once
  EXPECT_TRUE(settings_restored(shown)) << shown;
}

}  // namespace
}  // namespace hewcut
