// The language reference and its example script, and the encoder's command line as users meet
// it: the reference names every command with its opcode, its listing is the example script, the
// example builds and runs, and the encoder's refusals name the file and the line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "interp/opcodes.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::lines_of;
using testing::on_console;
using testing::Outcome;
using testing::run_program;
using testing::source_file;
using testing::TempDir;



// Runs a shell command line; standard error is joined to standard output.
Outcome shell(const std::string& command, const std::string& cwd, std::string_view input = {}) {
  return run_program("/bin/sh", {"-c", command + " 2>&1"}, cwd, input);
}

std::string in_quotes(const std::string& path) { return "'" + path + "'"; }

const std::string kExample = "docs/examples/number.hws";

// Every command of the command list has its row in the reference, with its opcode: a command
// added to the list, or an opcode written wrong, shows here.
TEST(LanguageReference, DescribesEveryCommandWithItsOpcode) {
  const std::string reference = source_file("docs/language.md");
  int commands = 0;
  for (int op = 0; op < 256; ++op) {
    const char* name = name_for_opcode(static_cast<unsigned char>(op));
    if (name == nullptr) continue;
    ++commands;
    char row[64];
    std::snprintf(row, sizeof row, "| `%s` | %02X |", name, op);
    EXPECT_NE(reference.find(row), std::string::npos) << "no row " << row;
  }
  EXPECT_GT(commands, 0);
}

// The listing in the reference is the example script, statement for statement, in order.
TEST(LanguageReference, ListingIsTheExampleScript) {
  const std::vector<std::string> reference = lines_of(source_file("docs/language.md"));
  size_t at = 0;
  for (const std::string& line : lines_of(source_file(kExample))) {
    if (line.empty() || line[0] == '#') continue;
    const std::string listed = "    " + line;
    while (at < reference.size() && reference[at] != listed) ++at;
    ASSERT_LT(at, reference.size()) << "not listed in order: " << line;
  }
}

class ExampleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = dir_.file("number");
    // The two-argument form: the engine beside the encoder in the build directory.
    const Outcome built = shell(in_quotes(HEWCUT_ENCODER_PATH) + " " +
                                    in_quotes(testing::source_path(kExample)) + " " +
                                    in_quotes(program_),
                                dir_.path());
    ASSERT_EQ(built.exit_status, 0) << built.output;
  }
  TempDir dir_;
  std::string program_;
};

TEST_F(ExampleProgram, NumbersTheLinesOfAFile) {
  struct Case {
    const char* what;
    std::string input;
    std::string numbered;
    const char* count;
  };
  const Case cases[] = {
      {"LF and CR LF line ends, an empty line, a last line without its end",
       "alpha\r\nbeta\n\ngamma", "     1  alpha\n     2  beta\n     3  \n     4  gamma\n", "4"},
      {"every line ended", "one\ntwo\n", "     1  one\n     2  two\n", "2"},
      {"an empty file", "", "", "0"},
      {"8-bit characters kept", "caf\xe9\n", "     1  caf\xe9\n", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write("NOTES.TXT", c.input);
    const Outcome run = run_program(program_, {"NOTES.TXT", "NUM"}, dir_.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, on_console(std::string("number: writes a copy of a text file with numbered lines\n") +
                                     "numbered " + c.count + " lines of NOTES.TXT\n"));
    ASSERT_TRUE(dir_.exists("NOTES.NUM"));
    EXPECT_EQ(dir_.read("NOTES.NUM"), c.numbered);
    EXPECT_EQ(dir_.read("NOTES.TXT"), c.input);
  }
}

TEST_F(ExampleProgram, ShowsItsUsageWithoutAFileOrAnOutputArgument) {
  dir_.write("NOTES.TXT", "one\n");
  const std::string usage = on_console(
      "number: writes a copy of a text file with numbered lines\n"
      "usage: number FILE EXT\n"
      "  writes FILE with its extension replaced by EXT, its lines numbered\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"NOTES.TXT"}}) {
    const Outcome run = run_program(program_, args, dir_.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, usage);
  }
}

// The encoder's command line: its refusals name the file (and for the script the line), exit
// with status 1 and write no program; a wrong command line gives the usage and status 2.
TEST(EncoderTool, RefusesWhatItCannotEncode) {
  TempDir dir;
  dir.write("lower.hws", "# a tool\n\n     print   \"x\\0\n");
  dir.write("empty.hws", "# nothing but comments\n\n");
  std::string big;
  for (int i = 0; i < 700; ++i) big += "     Print   \"" + std::string(100, 'x') + "\\0\n";
  dir.write("big.hws", big);
  dir.write("fine.hws", "     Stop\n");
  struct Case {
    const char* what;
    std::string arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"a command name in the wrong case", "lower.hws out", 1,
       "hewcut-encode: lower.hws: line 3: unknown command print (names are case-sensitive: Print)\n"},
      {"a script without a statement", "empty.hws out", 1, "hewcut-encode: empty.hws: the script holds no statement\n"},
      {"a script too large for the code buffer", "big.hws out", 1,
       "hewcut-encode: big.hws: the script's code is " + std::to_string(700 * 105) +
           " bytes; at most 63998 fit, and its fields need room too\n"},
      {"a missing script", "missing.hws out", 1, "hewcut-encode: missing.hws: cannot open for reading: No such file or directory\n"},
      {"an engine that is not one", "fine.hws fine.hws out", 1, "hewcut-encode: fine.hws: the engine holds no image offset field\n"},
      {"one file only", "fine.hws", 2, ""},
      {"an unknown option", "--fast fine.hws out", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = shell(in_quotes(HEWCUT_ENCODER_PATH) + " " + c.arguments, dir.path());
    EXPECT_EQ(run.exit_status, c.status);
    if (c.status == 2) {
      EXPECT_EQ(run.output.rfind("usage: hewcut-encode [--original] SCRIPT [ENGINE] OUTPUT\n", 0), 0u) << run.output;
    } else {
      EXPECT_EQ(run.output, c.message);
    }
    EXPECT_FALSE(dir.exists("out"));
    EXPECT_FALSE(dir.exists("out.part"));
  }
}

// A jump to a label that no statement defines is reported with its line, and the program is
// still made: the jump may never be taken.
TEST(EncoderTool, WarnsOfJumpsToUndefinedLabels) {
  TempDir dir;
  dir.write("jumps.hws", "# two jumps\n1:   Goto     @1\n     IfBlank  1,@7\n     Print    \"@8 is text\\0\n");
  const Outcome run = shell(in_quotes(HEWCUT_ENCODER_PATH) + " jumps.hws out", dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "hewcut-encode: jumps.hws: line 3: warning: label 7 is not defined\n");
  EXPECT_TRUE(dir.exists("out"));
}

TEST(EncoderTool, HelpGoesToStandardOutput) {
  TempDir dir;
  const Outcome run = run_program(HEWCUT_ENCODER_PATH, {"--help"}, dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output.rfind("usage: hewcut-encode [--original] SCRIPT [ENGINE] OUTPUT\n", 0), 0u) << run.output;
}

// The two forms make the same program: the default engine is the built engine.
TEST(EncoderTool, DefaultEngineIsTheOneBesideIt) {
  TempDir dir;
  dir.write("hi.hws", "     Print   \"hi\\n\\0\n     Stop\n");
  ASSERT_EQ(run_program(HEWCUT_ENCODER_PATH, {"hi.hws", "two"}, dir.path()).exit_status, 0);
  ASSERT_EQ(run_program(HEWCUT_ENCODER_PATH, {"hi.hws", HEWCUT_ENGINE_PATH, "three"}, dir.path()).exit_status, 0);
  EXPECT_EQ(dir.read("two"), dir.read("three"));
  const Outcome run = run_program(dir.file("two"), {}, dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, on_console("hi\n"));
}

}  // namespace
}  // namespace hewcut
