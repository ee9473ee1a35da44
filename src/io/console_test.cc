#include <gtest/gtest.h>

#include "interp/machine.h"
#include "io/test_support.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::FileRun;
using testing::on_console;

TEST(Print, LineFeedsBecomeCrLf) {
  FileRun run("Print \"a\\nb\\r\\n\\0,1,2,\"\\a\\0\n", {5, 5}, "");
  testing::set_field(run.m, 1, "x\n");
  EXPECT_EQ(run.run(), "a\r\nb\r\r\nx\r\n\a");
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
  const DialogCase cases[] = {
      {"lines", line + line + line, "abc\nab\rcd\nlast", 0, "[abc][ab][last]"},
      {"CR LF line end", line, "abc\r\n", 0, "[abc]"},
      {"empty line", line, "\n", 0, "[]"},
      {"end of input keeps the field", line, "", 0, "[old]"},
      {"end of input a second time", line + line, "", 1,
       "[old]" + on_console("\r\nEnd of input while waiting for an answer:\r\n[\x9A" "1]\r\n")},
      {"keys and lines mixed", key + key + line + key, "Yn12\nq", 0, "<Y><n>[12]<q>"},
      {"line feed is Enter", key, "\n", 0, "<\r>"},
      {"key at the end of input", key, "", 1,
       on_console("\r\nEnd of input while waiting for a key:\r\n[\x98" "1]\r\n")},
  };
  for (const DialogCase& c : cases) {
    FileRun run(c.script, {4}, "");
    testing::set_field(run.m, 1, "old");
    testing::Outcome out = run.run_child(c.input);
    EXPECT_EQ(out.exit_status, c.status) << c.name;
    EXPECT_EQ(out.output, c.printed) << c.name;
  }
}

TEST(Dialog, LineLongerThanTheFieldIsRefused) {
  FileRun run("GetLine 1\nPrint \"[\\0,1,\"]\\0\n", {4}, "");
  testing::Outcome fits = run.run_child("abcd\r\n");
  EXPECT_EQ(fits.exit_status, 0);
  EXPECT_EQ(fits.output, "[abcd]");
  testing::Outcome out = run.run_child("abcde\n");
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_NE(out.output.find("Text too long"), std::string::npos) << out.output;
  EXPECT_EQ(out.output.find('['), out.output.find("\r\n[") + 2);  // nothing printed before it
}

TEST(Dialog, PendingScanCodeComesWithoutWaiting) {
  FileRun run("GetKey 1\nPrint \"<\\0,1,\">\\0\n", {4}, "");
  run.m.io.pending_scan_code = 0x48;
  testing::Outcome out = run.run_child("");  // nothing to read: it must not be needed
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_EQ(out.output, "<H>");
}

TEST(Screen, NothingWithoutATerminal) {
  FileRun run("SetCursor \"12\\0,1\nClearScreen\nPrint \"x\\0\n", {4}, "");
  EXPECT_EQ(run.run_child().output, "x");
}

}  // namespace
}  // namespace hewcut
