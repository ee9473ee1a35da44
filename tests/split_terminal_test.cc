// The splitting dialog in a real terminal: every question answered by keystrokes, one wrong
// answer asked again, and the pause before every piece.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "terminal_session.h"

namespace hewcut {
namespace {

using testing::program_path;
using testing::shell_quote;
using testing::TerminalSession;
using testing::TempDir;

TEST(SplitInTerminal, EveryQuestionByKeystrokesWithPauses) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string input;
  for (int i = 0; i < 25000; ++i) input += static_cast<char>('A' + i % 23);
  dir.write("big.txt", input);

  TerminalSession terminal;
  ASSERT_TRUE(terminal.start("cd " + shell_quote(dir.path()) + " && " + shell_quote(program_path()) +
                             " big.txt; echo \"EXIT=$?\"; sleep 60",
                             120, 60));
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

  const std::string screen = terminal.screen(200);
  EXPECT_NE(screen.find("Break to Size, Match, or Line count (S/M/L) ? s"), std::string::npos) << screen;
  EXPECT_NE(screen.find("(in bytes) ? 10000"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Insert new disk"), std::string::npos) << "no drive was chosen";
  EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 10000));
  EXPECT_EQ(dir.read("BIG.002"), input.substr(10000, 10000));
  EXPECT_EQ(dir.read("BIG.003"), input.substr(20000));
}

}  // namespace
}  // namespace hewcut
