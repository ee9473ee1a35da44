// The progress line of --progress: drawn on a terminal while the pieces are written, erased
// before any other text and at the end, and not a byte of it where standard error is no
// terminal. The inputs are large sparse files, so that a run lasts long enough for the line to
// be drawn (it waits 100 ms after the start); their pieces are real files, deleted after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "io/console.h"
#include "terminal_run.h"
#include "terminal_session.h"

namespace hewcut {
namespace {

using testing::program_path;
using testing::run_program;
using testing::shell_quote;
using testing::TempDir;
using testing::TerminalRun;
using testing::TerminalSession;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kPieceSize = 100 * kMiB;

// A sparse input of `size` bytes whose last bytes are "TAIL", so that the last piece shows
// that the copy went to the end.
void make_sparse_input(const TempDir& dir, const std::string& name, uint64_t size) {
  const int fd = ::open(dir.file(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ASSERT_EQ(::pwrite(fd, "TAIL", 4, static_cast<off_t>(size - 4)), 4);
  ::close(fd);
}

uint64_t size_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The pieces of `-b 100M` over an input of `size` bytes: their count and sizes, the tail last.
void expect_pieces(const TempDir& dir, uint64_t size) {
  const uint64_t count = (size + kPieceSize - 1) / kPieceSize;
  for (uint64_t i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "BIG.%03u", static_cast<unsigned>(i));
    const uint64_t expected = i < count ? kPieceSize : size - (count - 1) * kPieceSize;
    EXPECT_EQ(size_of(dir.file(name)), expected) << name;
  }
  char last[16];
  std::snprintf(last, sizeof last, "BIG.%03u", static_cast<unsigned>(count));
  const std::string bytes = dir.read(last);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "TAIL");
}

// One drawing of the line for an input of 1.5 GiB: a carriage return, the figures, then the
// rest of the line (the piece's name, blanks over a longer line before); or an erasure:
// blanks between two carriage returns.
const char kDrawingOrErasure[] = "(\r[0-9.]+ (B|KiB|MiB|GiB) / 1\\.5 GiB  [0-9]+%  [^\r\n]*)|(\r( +)\r)";

// The bytes a terminal received, with each drawing of the line as "<S>" and each erasure as
// "<E>"; an erasure that leaves some of the line before it shown counts in *short_erasures.
std::string marked(const std::string& bytes, int* short_erasures) {
  const std::regex pattern(kDrawingOrErasure);
  std::string out;
  size_t shown = 0;
  *short_erasures = 0;
  auto from = bytes.cbegin();
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), pattern), end; it != end; ++it) {
    out.append(from, (*it)[0].first);
    if ((*it)[1].matched) {
      out += "<S>";
      shown = static_cast<size_t>((*it)[1].length()) - 1;
    } else {
      out += "<E>";
      if (static_cast<size_t>((*it)[4].length()) < shown) ++*short_erasures;
      shown = 0;
    }
    from = (*it)[0].second;
  }
  out.append(from, bytes.cend());
  return out;
}

// The raw bytes on a terminal that is both standard output and standard error: the line is
// drawn, and every drawing is followed by another drawing or by its erasure, never by other
// text (the names of the pieces on standard output); after the last one comes its erasure,
// also where the break key ends the program while the line is shown.
TEST(ProgressOnTerminal, DrawnThenErasedBeforeAnyOtherTextAndAtTheEnd) {
  const struct {
    const char* why;
    std::vector<std::string> args;
    int signal;  // sent once the line is drawn; 0: none
  } cases[] = {
      {"pieces of 100 MiB: the names of -v on standard output come between drawings",
       {"--progress", "-v", "-b", "100M", "big.dat"}, 0},
      {"one piece, ended by the break key while the line stands", {"--progress", "-n", "1", "big.dat"}, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const uint64_t size = 3 * 512 * kMiB;
    make_sparse_input(dir, "big.dat", size);
    TerminalRun run(c.args, dir.path());
    if (c.signal != 0) {
      ASSERT_TRUE(run.wait_for_output(" / 1.5 GiB  ")) << run.output();
      run.signal(c.signal);
    }
    EXPECT_EQ(run.wait_for_end(), c.signal);
    int short_erasures = 0;
    const std::string screen = marked(run.output(), &short_erasures);
    ASSERT_NE(screen.find("<S>"), std::string::npos) << "the line was never drawn:\n" << run.output();
    for (size_t at = screen.find("<S>"); at != std::string::npos; at = screen.find("<S>", at + 1)) {
      const std::string next = screen.substr(at + 3, 3);
      EXPECT_TRUE(next == "<S>" || next == "<E>") << "after a drawing: " << screen.substr(at, 40);
    }
    EXPECT_NE(screen.rfind("<E>"), std::string::npos);
    EXPECT_GT(screen.rfind("<E>"), screen.rfind("<S>"));
    EXPECT_EQ(short_erasures, 0) << "an erasure has fewer blanks than the line it erases";
    if (c.signal == 0) {
      EXPECT_EQ(run.exit_status(), 0);
      expect_pieces(dir, size);
      EXPECT_NE(screen.find("<E>BIG.0"), std::string::npos) << "no name after an erasure:\n" << screen;
    }
  }
}

// -q wins over --progress: not a byte on the terminal over a run long enough to draw the line.
TEST(ProgressOnTerminal, QuietDrawsNothing) {
  TempDir dir;
  const uint64_t size = 3 * 512 * kMiB;
  make_sparse_input(dir, "big.dat", size);
  TerminalRun run({"--progress", "-q", "-b", "100M", "big.dat"}, dir.path());
  EXPECT_EQ(run.wait_for_end(), 0);
  EXPECT_EQ(run.exit_status(), 0);
  EXPECT_EQ(run.output(), "");
  expect_pieces(dir, size);
}

// One piece of the whole input: the kernel copies it in a few calls, and with the line on it
// goes in parts, so that the line is drawn while the piece is still far from done.
TEST(ProgressOnTerminal, MovesDuringTheCopyOfOneLargePiece) {
  TempDir dir;
  const uint64_t size = 3 * 512 * kMiB;
  make_sparse_input(dir, "big.dat", size);
  TerminalRun run({"--progress", "-n", "1", "big.dat"}, dir.path());
  EXPECT_EQ(run.wait_for_end(), 0);
  EXPECT_EQ(run.exit_status(), 0);
  const std::regex percent(" / 1\\.5 GiB  ([0-9]+)%");
  int lowest = 100;
  for (std::sregex_iterator it(run.output().begin(), run.output().end(), percent), end; it != end; ++it) {
    lowest = std::min(lowest, std::stoi((*it)[1].str()));
  }
  EXPECT_LT(lowest, 90) << run.output();
  EXPECT_EQ(size_of(dir.file("BIG.001")), size);
}

// The line on a real terminal's screen while the run goes on, and nothing of it left there
// once it ended; standard output goes to a file, so that the line stands between the pieces.
// One thread makes the pieces: threads copying ahead end the run before the screen is read.
TEST(ProgressOnTerminal, ShownOnTheScreenDuringTheRunAndGoneAfter) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const uint64_t size = 3 * 512 * kMiB;
  make_sparse_input(dir, "big.dat", size);
  TerminalSession terminal;
  ASSERT_TRUE(terminal.start("cd " + shell_quote(dir.path()) + " && " + shell_quote(program_path()) +
                                 " --progress --jobs=1 -b 100M big.dat >out.txt; echo \"EXIT=$?\"; sleep 60",
                             120, 10));
  ASSERT_TRUE(terminal.wait_for(" / 1.5 GiB  ")) << terminal.screen();
  const std::string during = terminal.screen();
  EXPECT_TRUE(std::regex_search(during, std::regex("[0-9.]+ (MiB|GiB) / 1\\.5 GiB  [0-9]+%  [0-9.]+ (MiB|GiB)/s  "
                                                   "[0-9]+:[0-9]{2} left  BIG\\.0[0-9]{2}")))
      << during;
  ASSERT_TRUE(terminal.wait_for("EXIT=0")) << terminal.screen();
  const std::string after = terminal.screen();
  EXPECT_EQ(after.find(" / 1.5 GiB"), std::string::npos) << after;
  // The shell's line starts at the left edge: the erasure left the cursor there.
  EXPECT_TRUE(std::regex_search(after, std::regex("(^|\n)EXIT=0"))) << after;
  expect_pieces(dir, size);
}

// Where standard error is no terminal, --progress writes nothing there at all, over a run long
// enough for the line to be drawn several times.
TEST(ProgressOffTerminal, NoByteOnStandardError) {
  const struct {
    const char* why;
    const char* redirection;
  } cases[] = {
      {"standard error a file", "2>err.bin"},
      {"standard error a pipe", "2>&1 >/dev/null | cat >err.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const uint64_t size = 1024 * kMiB;
    make_sparse_input(dir, "big.dat", size);
    const testing::Outcome out = run_program(
        "/bin/sh", {"-c", shell_quote(program_path()) + " --progress -b 100M big.dat >/dev/null " + c.redirection},
        dir.path());
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(dir.read("err.bin"), "");
    expect_pieces(dir, size);
  }
}

// Of each text written to standard error (a file here) in turn: the line drawn, a shorter one
// over it, a message, and what an erasure writes with no line shown.
TEST(ConsoleStatus, MessagesOnStandardErrorEraseTheLineFirst) {
  TempDir dir;
  const std::string path = dir.file("err.bin");
  const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(fd, STDERR_FILENO);
  console_show_status("12345");
  console_show_status("abc");
  console_write_error("hewcut: x: Permission denied\n");
  console_erase_status();  // nothing shown: nothing written
  console_show_status("q");
  console_erase_status();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(fd);
  EXPECT_EQ(dir.read("err.bin"), "\r12345\rabc  \r     \rhewcut: x: Permission denied\n\rq\r \r");
}

}  // namespace
}  // namespace hewcut
