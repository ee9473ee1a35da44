// The break signals (SIGINT, SIGQUIT, SIGHUP) sent to a run in progress, or typed: the process
// ends by the signal, the terminal's settings are as they were before it read a key, and the
// pieces completed before the signal are whole; a signal key that does not end the run leaves
// the key mode on. The program runs on a pseudo-terminal of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "terminal_run.h"

namespace hewcut {
namespace {

using testing::pattern_bytes;
using testing::program_path;
using testing::read_at;
using testing::TempDir;
using testing::TerminalRun;

using Clock = std::chrono::steady_clock;

std::string piece_name(int number) { return testing::piece_name("BIG.", number); }

// Interrupted while it waits for the key before the third piece, with the terminal in its
// key mode: the process ends by the signal, the terminal is restored, pieces 1 and 2 are
// whole, piece 3 was never begun.
TEST(Interrupt, WhileWaitingForAKeyTheTerminalIsRestored) {
  struct Case {
    const char* title;
    std::string typed;  // keys that make the terminal send the signal, or
    int sent;           // the signal sent to the process
    int ends_by;
  } cases[] = {
      {"the break signal sent to the process", "", SIGINT, SIGINT},
      {"the break key typed", "\x03", 0, SIGINT},
      {"Ctrl-\\ typed (SIGQUIT)", "\x1c", 0, SIGQUIT},
      {"a hang-up sent", "", SIGHUP, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    const std::string input = pattern_bytes(25000, 11);
    dir.write("BIG.TXT", input);
    TerminalRun run({"BIG.TXT", "/ans=s,10000,n,,y"}, dir.path());
    const std::string prompt = "Press any key to continue. ";
    ASSERT_TRUE(run.wait_for_output(prompt, 1)) << run.output();
    run.type("x");
    ASSERT_TRUE(run.wait_for_output(prompt, 2)) << run.output();
    run.type("x");
    ASSERT_TRUE(run.wait_for_output(prompt, 3)) << run.output();
    // The program switches the terminal to its key mode as it starts to wait.
    ASSERT_TRUE(run.wait_until([&] { return !run.terminal_cooked(); })) << "the key mode never came";
    if (c.sent != 0) run.signal(c.sent);
    if (!c.typed.empty()) run.type(c.typed);
    EXPECT_EQ(run.wait_for_end(), c.ends_by);
    EXPECT_TRUE(run.terminal_cooked()) << "the terminal was left in key mode";
    EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 10000));
    EXPECT_EQ(dir.read("BIG.002"), input.substr(10000, 10000));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BIG.001", "BIG.002", "BIG.TXT"}));
    EXPECT_EQ(dir.read("BIG.TXT"), input);
  }
}

// A signal key typed at the key prompt that does not end the run: the caller set its signal
// to be ignored, or the stop key where no shell takes the process back (its process group
// has no shell: the stop does not happen). The key after it is still read in key mode, one
// keystroke without Enter, and the run goes on to its end.
TEST(Interrupt, ASignalKeyThatDoesNotEndTheRunLeavesTheKeyModeOn) {
  struct Case {
    const char* title;
    std::string typed;
    std::vector<int> ignored;
  } cases[] = {
      {"the break key, ignored by the caller", "\x03", {SIGINT}},
      {"Ctrl-\\, ignored by the caller", "\x1c", {SIGQUIT}},
      {"the stop key, ignored by the caller", "\x1a", {SIGTSTP}},
      {"the stop key with no shell to stop for", "\x1a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    const std::string input = pattern_bytes(25000, 12);
    dir.write("BIG.TXT", input);
    TerminalRun run({"BIG.TXT", "/ans=s,10000,n,,y"}, dir.path(), {}, c.ignored);
    const std::string prompt = "Press any key to continue. ";
    ASSERT_TRUE(run.wait_for_output(prompt, 1)) << run.output();
    ASSERT_TRUE(run.wait_until([&] { return !run.terminal_cooked(); })) << "the key mode never came";
    run.type(c.typed);
    // Given the time to take the signal (a key typed at once with it would be read before
    // the terminal changed), the terminal is in key mode still, or again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_FALSE(run.terminal_cooked()) << "the key mode is off after the signal key";
    run.type("x");
    ASSERT_TRUE(run.wait_for_output(prompt, 2)) << run.output();
    run.type("x");
    ASSERT_TRUE(run.wait_for_output(prompt, 3)) << run.output();
    run.type("x");
    EXPECT_EQ(run.wait_for_end(), 0);
    EXPECT_EQ(run.exit_status(), 0) << run.output();
    EXPECT_TRUE(run.terminal_cooked()) << "the terminal was left in key mode";
    EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 10000));
    EXPECT_EQ(dir.read("BIG.002"), input.substr(10000, 10000));
    EXPECT_EQ(dir.read("BIG.003"), input.substr(20000));
    EXPECT_EQ(dir.read("BIG.TXT"), input);
  }
}

// The dialog answered at the keyboard (each one-key answer read in the terminal's key mode),
// then a write that fails: the process ends with its message and status 1, the terminal as
// it was.
TEST(Interrupt, AFailedWriteAfterKeyAnswersLeavesTheTerminalAsItWas) {
  TempDir dir;
  const std::string input = pattern_bytes(25000, 11);
  dir.write("BIG.TXT", input);
  TerminalRun run({"BIG.TXT"}, dir.path(), {"HEWCUT_FAULT=write:2"});
  const std::vector<std::pair<std::string, std::string>> dialog = {
      {"(S/M/L) ? ", "s"},
      {"(in bytes) ? ", "10000\r"},
      {"(Y/N) ? ", "n"},
      {"ONE YOU ARE ON NOW): ", "\r"},
      {"(default=N)? ", "n"},
  };
  for (const auto& [prompt, keys] : dialog) {
    ASSERT_TRUE(run.wait_for_output(prompt)) << run.output();
    run.type(keys);
  }
  EXPECT_EQ(run.wait_for_end(), 0);
  EXPECT_EQ(run.exit_status(), 1);
  EXPECT_NE(run.output().find("Error in writing BIG.002: No space left on device"), std::string::npos) << run.output();
  EXPECT_TRUE(run.terminal_cooked()) << "the terminal was left in key mode";
  EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 10000));
  EXPECT_EQ(dir.read("BIG.TXT"), input);
}


// Interrupted in the middle of copying: every piece under its name is whole, and the one being
// written is not there, nor anything of it. The input is a sparse 8 GiB file with marks at the
// start and end of every piece, so that the run is still copying when the signal comes however
// late it comes, while the pieces up to then stay small.
TEST(Interrupt, WhileCopyingCompletedPiecesAreWhole) {
  TempDir dir;
  constexpr uint64_t kPiece = 32ull << 20;
  constexpr uint64_t kInputSize = 256 * kPiece;
  const std::string input_path = dir.file("BIG.TXT");
  {
    const int fd = ::open(input_path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kInputSize)), 0);
    for (uint64_t k = 0; k < 256; ++k) {
      const std::string head = "start of piece " + std::to_string(k + 1);
      const std::string tail = "end of piece " + std::to_string(k + 1);
      ASSERT_EQ(::pwrite(fd, head.data(), head.size(), static_cast<off_t>(k * kPiece)), static_cast<ssize_t>(head.size()));
      ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>((k + 1) * kPiece - tail.size())),
                static_cast<ssize_t>(tail.size()));
    }
    ::close(fd);
  }
  TerminalRun run({"BIG.TXT", "/ans=s," + std::to_string(kPiece) + ",n,,n"}, dir.path());
  ASSERT_TRUE(run.wait_for_output(" --> BIG.004")) << run.output();
  run.signal(SIGINT);
  ASSERT_EQ(run.wait_for_end(), SIGINT) << "the run ended before the signal";
  EXPECT_TRUE(run.terminal_cooked());
  int pieces = 0;
  while (dir.exists(piece_name(pieces + 1))) ++pieces;
  ASSERT_GE(pieces, 3);
  std::vector<std::string> expected_names;
  for (int i = 1; i <= pieces; ++i) {
    SCOPED_TRACE(piece_name(i));
    expected_names.push_back(piece_name(i));
    const std::string piece = dir.read(piece_name(i));
    EXPECT_TRUE(piece == read_at(input_path, static_cast<uint64_t>(i - 1) * kPiece, kPiece))
        << "piece of " << piece.size() << " bytes";
  }
  expected_names.push_back("BIG.TXT");
  EXPECT_EQ(dir.list(), expected_names) << "a piece in progress, or its part file, was left";
  EXPECT_EQ(read_at(input_path, 0, 16), "start of piece 1");
  EXPECT_EQ(read_at(input_path, kInputSize - 16, 16), "end of piece 256");
}

}  // namespace
}  // namespace hewcut
