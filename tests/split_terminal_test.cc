// The splitting dialog in a real terminal: every question answered by keystrokes, one wrong
// answer asked again, and the pause before every piece; stopped and taken up again by a shell
// with job control while it waits for a key.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>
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

  // The program writes one line feed for every line end: on the screen every line still
  // starts at the left edge, the echoed keys stand after their questions, and no line is
  // left empty that the dialog does not leave empty.
  const std::string screen = terminal.screen(200);
  const std::string dialog =
      "Hewmaster v3.1-B\n"
      "Like the program? Please contribute.\n"
      "\n"
      "Break to Size, Match, or Line count (S/M/L) ? s\n"
      "How large should each file be (in bytes) ? 10000\n"
      "Do you need to break at a line or string (Y/N) ? x\n"
      "Do you need to break at a line or string (Y/N) ? n\n"
      "File breaks are output to which drive (default=ONE YOU ARE ON NOW): \n"
      "Do you wish to pause after each file break (default=N)? y\n"
      "\nPress any key to continue. \n --> BIG.001\n"
      "\nPress any key to continue. \n --> BIG.002\n"
      "\nPress any key to continue. \n --> BIG.003\n"
      "EXIT=0\n";
  EXPECT_EQ(screen.substr(0, dialog.size()), dialog);
  EXPECT_EQ(screen.find("Insert new disk"), std::string::npos) << "no drive was chosen";
  EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 10000));
  EXPECT_EQ(dir.read("BIG.002"), input.substr(10000, 10000));
  EXPECT_EQ(dir.read("BIG.003"), input.substr(20000));
}

// The settings the shell shows, as "icanon echo" or "-icanon -echo".
const char kShowSettings[] = "stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(echo|icanon)$' | tr '\\n' ' '";

// The pid of the one child of a process (the program the pane's shell runs in the foreground).
pid_t only_child(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// Stopped while it waits for the key after the first piece, the program leaves the shell the
// terminal as it was; when the shell has put its own settings back (as an interactive shell
// does) and brings the job forward again, the key is read in key mode once more: one keystroke
// without Enter goes on. By the stop key the program sees, and by SIGSTOP, which it cannot see.
TEST(SplitInTerminal, StoppedAtAKeyPromptAndTakenUpAgain) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* title;
    bool by_stop_key;
  } cases[] = {
      {"the stop key (Ctrl-Z)", true},
      {"SIGSTOP sent from elsewhere", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    TempDir pane;
    std::string input;
    for (int i = 0; i < 25000; ++i) input += static_cast<char>('a' + i % 19);
    dir.write("BIG.TXT", input);
    pane.write("pane.sh", std::string("set -m\n"
                                      "echo $$ > shell.pid\n"
                                      "cd \"$2\"\n"
                                      "\"$1\" BIG.TXT /ans=s,10000,n,,y\n"
                                      "echo \"STOPPED=$?\"\n") +
                              kShowSettings + "; echo while-stopped\n"
                              "stty icanon echo\n"
                              "fg\n"
                              "echo \"EXIT=$?\"\n" +
                              kShowSettings + "; echo settled\n"
                              "sleep 60\n");
    TerminalSession terminal;
    ASSERT_TRUE(terminal.start("cd " + shell_quote(pane.path()) + " && bash pane.sh " + shell_quote(program_path()) +
                                   " " + shell_quote(dir.path()),
                               120, 60));
    ASSERT_TRUE(terminal.wait_for("Press any key to continue. ")) << terminal.screen();
    if (c.by_stop_key) {
      terminal.keys("C-z");
    } else {
      std::istringstream pid_text(pane.read("shell.pid"));
      pid_t shell = 0;
      pid_text >> shell;
      const pid_t program = only_child(shell);
      ASSERT_GT(program, 0);
      ASSERT_EQ(::kill(program, SIGSTOP), 0);
    }
    ASSERT_TRUE(terminal.wait_for("while-stopped")) << terminal.screen();
    const std::string stopped = terminal.screen(200);
    // The shell saw the job stop by the signal (status 128 + its number).
    EXPECT_NE(stopped.find("STOPPED=" + std::to_string(128 + (c.by_stop_key ? SIGTSTP : SIGSTOP))), std::string::npos)
        << stopped;
    if (c.by_stop_key) {
      EXPECT_NE(stopped.find("icanon echo while-stopped"), std::string::npos)
          << "the terminal was left in key mode while stopped:\n" << stopped;
    }
    for (int piece = 1; piece <= 3; ++piece) {
      if (piece > 1) {
        ASSERT_TRUE(terminal.wait_for("Press any key to continue. ", piece)) << terminal.screen();
      }
      terminal.keys("x");
      ASSERT_TRUE(terminal.wait_for(" --> BIG.00" + std::to_string(piece)))
          << "the key was not taken at once:\n" << terminal.screen(200);
    }
    ASSERT_TRUE(terminal.wait_for("settled")) << terminal.screen(200);
    const std::string screen = terminal.screen(200);
    EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("icanon echo settled"), std::string::npos) << screen;
    EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 10000));
    EXPECT_EQ(dir.read("BIG.002"), input.substr(10000, 10000));
    EXPECT_EQ(dir.read("BIG.003"), input.substr(20000));
    EXPECT_EQ(dir.read("BIG.TXT"), input);
  }
}

}  // namespace
}  // namespace hewcut
