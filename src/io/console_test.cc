#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/machine.h"
#include "io/console.h"
#include "io/io_state.h"
#include "tests/test_support.h"
#include "platform/console.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::FileRun;
using testing::statement_error;

// A field holding the echoed Enter key (CR) printed before a "\r\n" ends the line once; a
// carriage return that no line feed follows (the script's last byte here) still reaches
// the console when the process ends.
TEST(Print, EveryLineEndReachesTheConsoleAsOneLineFeed) {
  FileRun run("Print \"a\\nb\\r\\n\\0,1,\"\\r\\n\\0,2,\"\\a\\r\\0\n", {5, 5}, "");
  testing::set_field(run.m, 1, "\r");
  testing::set_field(run.m, 2, "x\rz\n");
  const testing::Outcome out = run.run_child();
  EXPECT_EQ(out.exit_status, 0);
  // A CR LF console gives every line feed its carriage return, the text's own ones included.
  EXPECT_EQ(out.output, platform::kConsoleLineEnd == platform::LineEnd::kLf ? "a\nb\n\nx\rz\n\a\r"
                                                                            : "a\r\nb\r\r\n\r\r\r\nx\rz\r\n\a\r");
}

// The bytes written for one text after another, under each host's rule: carriage returns at
// the end of a text wait for the next one.
TEST(ConsoleBytes, LineEndsUnderEachRule) {
  using platform::LineEnd;
  struct Case {
    const char* why;
    LineEnd rule;
    std::vector<std::string> texts;
    std::vector<std::string> written;  // for each text
    size_t held_at_end;
  };
  const Case cases[] = {
      {"a line feed alone is one line end", LineEnd::kLf, {"a\nb\n"}, {"a\nb\n"}, 0},
      {"CR LF and CR CR LF end a line once", LineEnd::kLf, {"a\r\nb\r\r\n"}, {"a\nb\n"}, 0},
      {"a lone CR stays, before any other byte", LineEnd::kLf, {"50%\r60%\r\a"}, {"50%\r60%\r\a"}, 0},
      {"a CR ending a text waits for the next", LineEnd::kLf, {"s\r", "\r\n", "x"}, {"s", "\n", "x"}, 0},
      {"held CRs go out before a byte that is no line feed", LineEnd::kLf, {"a\r\r", "b"}, {"a", "\r\rb"}, 0},
      {"CRs still held when the texts end", LineEnd::kLf, {"a\r"}, {"a"}, 1},
      {"CR LF console: every line feed gets its CR", LineEnd::kCrLf, {"a\nb\r\n", "\r"}, {"a\r\nb\r\r\n", "\r"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    size_t held = 0;
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(console_bytes(c.texts[i], c.rule, &held), c.written[i]) << i;
    EXPECT_EQ(held, c.held_at_end);
  }
}

// GetLine and GetKey with standard input redirected: each answer is printed in brackets.
struct DialogCase {
  const char* name;
  std::string script;
  std::string input;
  int status;
  std::string printed;
};

TEST(Dialog, AnswersFromRedirectedInput) {
  const std::string line = "GetLine 1\nPrint \"[\\0,1,\"]\\0\n";
  const std::string key = "GetKey 1\nPrint \"<\\0,1,\">\\0\n";
  const std::string ask = "Print \"Go on (Y/N) ? \\0\n";
  const DialogCase cases[] = {
      {"lines", line + line + line, "abc\nab\rcd\nlast", 0, "[abc][ab][last]"},
      {"CR LF line end", line, "abc\r\n", 0, "[abc]"},
      {"empty line", line, "\n", 0, "[]"},
      {"a key is the first byte of its line, the rest is dropped", key + key + line + key, "Y\nnope\n12\nq", 0,
       "<Y><n>[12]<q>"},
      {"an empty line is Enter", key + key, "\n\r\n", 0, "<\r><\r>"},
      {"no line left for a key: the run ends naming the question", ask + key, "", 1,
       testing::on_console("Go on (Y/N) ? \r\nNo answer left on standard input for: Go on (Y/N) ?\r\n")},
      {"no line left for a line: the question is the last line that holds text",
       "Print \"Break string:\\n\\0\n" + line, "", 1,
       testing::on_console("Break string:\n\r\nNo answer left on standard input for: Break string:\r\n")},
      {"a line longer than the field is refused, never cut, and the question asked again", ask + line,
       "abcde\nab\rcdefgh\n", 0,
       testing::on_console("Go on (Y/N) ? \r\n\aThe answer can be at most 4 characters long\r\nGo on (Y/N) ? [ab]")},
      {"... and with no line after it the run ends naming the question", ask + line, "abcde\n", 1,
       testing::on_console("Go on (Y/N) ? \r\n\aThe answer can be at most 4 characters long\r\nGo on (Y/N) ? "
                           "\r\nNo answer left on standard input for: Go on (Y/N) ?\r\n")},
      {"a line longer than any field can hold, without a line feed: the run ends", ask + line,
       std::string(65536, '\0'), 1,
       testing::on_console("Go on (Y/N) ? \r\nNo answer on standard input for: Go on (Y/N) ? (line too long)\r\n")},
      {"the same for a key: its line is never read to an end that does not come", ask + key,
       std::string(65536, '\0') + "\n", 1,
       testing::on_console("Go on (Y/N) ? \r\nNo answer on standard input for: Go on (Y/N) ? (line too long)\r\n")},
      {"a key's line as long as any field holds is still a line", key + key, "y" + std::string(65534, '\0') + "\nq",
       0, "<y><q>"},
  };
  for (const DialogCase& c : cases) {
    FileRun run(c.script, {4}, "");
    testing::set_field(run.m, 1, "old");
    testing::Outcome out = run.run_child(c.input);
    EXPECT_EQ(out.exit_status, c.status) << c.name;
    EXPECT_EQ(out.output, c.printed) << c.name;
  }
}

TEST(Dialog, PendingScanCodeComesWithoutWaiting) {
  FileRun run("GetKey 1\nPrint \"<\\0,1,\">\\0\n", {4}, "");
  run.m.io->pending_scan_code = 0x48;
  testing::Outcome out = run.run_child("");  // nothing to read: it must not be needed
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_EQ(out.output, "<H>");
}

// Answers given in advance come before standard input, as /ans= gives its answers: a key is
// the answer's first byte (an empty answer is the empty text, not Enter), a line is shown with
// a line feed after it, PeekAnswer leaves the answer waiting. Once they are used up standard
// input answers, so that a pause after the dialog still waits for its key.
TEST(Dialog, AnswersGivenInAdvanceComeFirst) {
  const std::string line = "GetLine 1\nPrint \"[\\0,1,\"]\\0\n";
  const std::string key = "GetKey 1\nPrint \"<\\0,1,\">\\0\n";
  const std::string peek = "PeekAnswer 1\nPrint \"(\\0,1,\")\\0\n";
  struct Case {
    const char* why;
    std::string script;
    std::vector<std::string> answers;
    std::string input;  // standard input
    int status;
    std::string printed;
  };
  const Case cases[] = {
      {"a key is the first byte, a line the whole answer, shown", key + line, {"yes", "10,000 a"}, "", 0,
       testing::on_console("<y>10,000 a\n[10,000 a]")},
      {"an empty answer: an empty key and an empty line", key + line, {"", ""}, "", 0, testing::on_console("<>\n[]")},
      {"a peek leaves the answer for the next key", peek + peek + key + peek, {"dir/", "x"}, "", 0,
       "(dir/)(dir/)<d>(x)"},
      {"nothing waiting: a peek is empty", peek, {}, "", 0, "()"},
      {"used up: standard input answers", key + key + line, {"a"}, "b\nc\n", 0, "<a><b>[c]"},
      {"an answer longer than its field is refused, never cut", line, {"abcdefghijk"}, "", 1, ""},
      {"... also when it is only looked at", peek, {"abcdefghijk"}, "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FileRun run(c.script, {10}, "");
    run.m.io->answers = c.answers;
    run.m.io->answers_taken = 0;
    const testing::Outcome out = run.run_child(c.input);
    EXPECT_EQ(out.exit_status, c.status) << out.output;
    if (c.status == 0) {
      EXPECT_EQ(out.output, c.printed);
    } else {
      EXPECT_NE(out.output.find("Text too long"), std::string::npos) << out.output;
    }
  }
}

// IfWideNumbers acts only in a run whose answers may pass 2147483647: a jump or an embedded
// command, and the statement after it either way.
TEST(Dialog, WideNumbersOnlyWhenTheRunSaysSo) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide" : "not wide");
    FullMachine m;
    testing::assemble(m, "IfWideNumbers {Increment}5\nIfWideNumbers @7\nIncrement 6\n7: Increment 8\nStop\n");
    m.io->wide_numbers = wide;
    testing::run_here(m);
    EXPECT_EQ(testing::counter(m, 5), wide ? 1 : 0);
    EXPECT_EQ(testing::counter(m, 6), wide ? 0 : 1);
    EXPECT_EQ(testing::counter(m, 8), 1);
  }
}

TEST(Screen, NothingWithoutATerminal) {
  FileRun run("SetCursor \"12\\0,1\nClearScreen\nPrint \"x\\0\n", {4}, "");
  EXPECT_EQ(run.run_child().output, "x");
}

}  // namespace
}  // namespace hewcut

namespace hewcut {
namespace {

// The plain face's lines for the transcript's messages: one line a failure, the file it names,
// and nothing of the bell, the carriage returns or a statement's frame.
TEST(PlainFailureLines, OneLineAFailureNamingItsFile) {
  struct Case {
    const char* what;
    std::string message;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a file that is not there", "File not found: x.txt\a\r\n", {"hewcut: x.txt: No such file or directory"}},
      {"a failed write names the piece", "\r\nError in writing BIG.001: No space left on device\r\n",
       {"hewcut: BIG.001: No space left on device"}},
      {"a name with blanks in it", "Error in opening my dir/BIG.002: it is a symbolic link\r\n",
       {"hewcut: my dir/BIG.002: it is a symbolic link"}},
      {"two failures of the way out, one line each",
       "\r\nError in writing BIG.003: Input/output error\r\n\r\nError in closing BIG.SHA256: Input/output error\r\n",
       {"hewcut: BIG.003: Input/output error", "hewcut: BIG.SHA256: Input/output error"}},
      {"a statement error: its description alone, the statement's bytes left out",
       "\r\nText too long for field 4 (3 characters):\r\n[\xB9" "49,4\r\nmore\r\n",
       {"hewcut: IN.TXT: Text too long for field 4 (3 characters)"}},
      {"a message naming no file is said of the input", "\r\nStopped at a Ctrl-Z at byte 6; 3 bytes after it\r\n",
       {"hewcut: IN.TXT: Stopped at a Ctrl-Z at byte 6; 3 bytes after it"}},
      {"a line of the plain form already", "hewcut: out of memory\r\n", {"hewcut: out of memory"}},
      {"a resume that cannot be taken up", "Cannot resume the split of IN.TXT: there is no IN.SHA256\r\n",
       {"hewcut: IN.TXT: cannot resume: there is no IN.SHA256"}},
      {"the input kept", "Input kept: IN.TXT could not be replaced by IN.OUT: Permission denied\r\n",
       {"hewcut: IN.TXT: kept: could not be replaced by IN.OUT: Permission denied"}},
      {"nothing but line ends", "\r\n\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plain_failure_lines(c.message, "IN.TXT"), c.lines);
  }
}

}  // namespace
}  // namespace hewcut
