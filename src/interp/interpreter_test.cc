#include "interp/interpreter.h"

#include <gtest/gtest.h>

#include "driver/batch_state.h"
#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::assemble;
using testing::on_console;
using testing::statement_error;
using testing::run_here;
using testing::run_to_end_here;

TEST(DispatchLoop, BytesWithoutACommandAreConsumedToTheirNul) {
  FullMachine m;
  // A stray piece like the one a failed conditional leaves (",14]"), a stray ']' and a byte
  // below 0x80: each is skipped up to its NUL and has no other effect.
  assemble(m,
           "2C ,14\n"
           "5D\n"
           "41 xyz\n"
           "Print \"after\\0\n");
  EXPECT_EQ(run_here(m), "after");
}

TEST(DispatchLoop, StopAsFirstStatementEndsTheRunNormally) {
  FullMachine m;
  assemble(m, "Stop\nPrint \"never\\0\n");
  EXPECT_EQ(run_here(m), "");
  EXPECT_TRUE(m.stop_requested);
}

TEST(DispatchLoop, RunningPastTheLastStatementEndsTheRun) {
  FullMachine m;
  assemble(m, "Print \"a\\0\n");
  EXPECT_EQ(run_here(m), "a");
  // A second run starts again at the first statement.
  EXPECT_EQ(run_here(m), "a");
}

TEST(DispatchLoop, StatementWithoutItsNulAtTheEndOfTheCodeStaysInside) {
  FullMachine m;
  assemble(m, "Print \"x\\0\n");
  // Cut the last statement's NUL and bracket away: scans must still stop at the code's end.
  m.code_length -= 2;
  m.code_buffer[static_cast<size_t>(m.code_length)] = 0;
  EXPECT_EQ(run_here(m), "x");
}

TEST(DispatchLoop, UndefinedLabelReportsTheTransferringStatement) {
  FullMachine m;
  assemble(m, "Print \"a\\0\nGoto @7\n");
  testing::Outcome out = run_to_end_here(m);
  testing::expect_statement_error(out, "Undefined jump label", Op::Goto, "@\x07]", "a");
}

TEST(DispatchLoop, ErrorInsideAnEmbeddedActionShowsTheActionText) {
  FullMachine m;
  // The condition holds, so the embedded Goto runs as the next statement; its text is what
  // the message shows.
  assemble(m, "IfCounter 1=\"0\\0,{99}@9\n");
  testing::Outcome out = run_to_end_here(m);
  testing::expect_statement_error(out, "Undefined jump label", Op::Goto, "@\x09]");
}

TEST(Labels, LabelByteIsANumberNotSyntax) {
  FullMachine m;
  // Labels 34 and 93 are the bytes '"' and ']'; label 0 is a valid label too.
  assemble(m,
           "Goto @34\n"
           "Print \"wrong\\0\n"
           "34: Goto @93\n"
           "0: Print \"zero\\0\n"
           "Stop\n"
           "93: Goto @0\n");
  EXPECT_EQ(run_here(m), "zero");
}

TEST(Labels, JumpIsTheOpcodeAtItself) {
  FullMachine m;
  assemble(m, "Jump 5\nPrint \"skipped\\0\n5: Print \"five\\0\n");
  // Jump's opcode is '@' and its argument the label byte; written here with the label number
  // as the byte 5.
  m.code_buffer[1] = 5;
  EXPECT_EQ(run_here(m), "five");
}

TEST(Subroutines, ReturnContinuesAfterTheCallingStatement) {
  FullMachine m;
  assemble(m,
           "Gosub @1\n"
           "Print \"b\\0\n"
           "Stop\n"
           "1: Print \"a\\0\n"
           "Return\n");
  EXPECT_EQ(run_here(m), "ab");
  EXPECT_EQ(m.call_depth, 0);
}

TEST(Subroutines, GosubAsActionReturnsAfterTheConditional) {
  FullMachine m;
  assemble(m,
           "IfCounter 1=\"0\\0,{B5}@1\n"
           "Print \"after\\0\n"
           "Stop\n"
           "1: Print \"sub \\0\n"
           "Return\n");
  EXPECT_EQ(run_here(m), "sub after");
}

TEST(Subroutines, SixtyNestedCallsSucceedAndTheSixtyFirstFails) {
  struct Case {
    int calls;
    int status;
    std::string output;
  };
  for (const Case& c : {Case{60, 0, "ok"},
                        Case{61, 1, statement_error("Too many subroutine calls", Op::Gosub, "@\x01]")}}) {
    FullMachine n;
    // Counter 1 counts the calls down; each call nests one deeper.
    assemble(n,
             "SetCounter 1=" + std::to_string(c.calls) + "\n"
             "1: IfCounter 1=\"0\\0,@2\n"
             "Decrement 1\n"
             "Gosub @1\n"
             "2: Print \"ok\\0\n"
             "Stop\n");
    testing::Outcome result = run_to_end_here(n);
    EXPECT_EQ(result.exit_status, c.status) << c.calls;
    EXPECT_EQ(result.output, c.output) << c.calls;
  }
}

TEST(Subroutines, ReturnWithoutACallShowsNoStatement) {
  FullMachine m;
  assemble(m, "Return\n");
  testing::Outcome out = run_to_end_here(m);
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_EQ(out.output, on_console("\r\nSubroutine RETURN not associated with call\r\n"));
}

TEST(Subroutines, CallStackCarriesOverIntoTheNextRun) {
  FullMachine m;
  // The first run stops inside the subroutine; the second run's Return then has a call to
  // return to.
  assemble(m,
           "IfCounter 1=\"1\\0,@2\n"
           "Increment 1\n"
           "Gosub @1\n"
           "1: Stop\n"
           "2: Return\n"
           "Print \"never\\0\n");
  run_here(m);
  EXPECT_EQ(m.call_depth, 1);
  run_here(m);
  EXPECT_EQ(m.call_depth, 0);
}

// Fail prints its items as Print does and ends the run, not the process: the statements after
// it do not run, and the process then ends with status 1.
TEST(FailCommand, PrintsItsItemsAndEndsTheRunWithStatusOne) {
  struct Case {
    const char* what;
    const char* script;
    std::string output;
  };
  const Case cases[] = {
      {"texts and a field, line feeds as on the console",
       "Fail \"Error in opening \\0,1,\"\\r\\n\\0\nPrint \"never\\0\n",
       on_console("Error in opening /:BIG.001\r\n")},
      {"an empty field adds nothing", "Fail \"a\\0,2,\"b\\0\nPrint \"never\\0\n", "ab"},
      {"without items the run fails silently", "Fail\nPrint \"never\\0\n", ""},
      {"as the action of a condition that holds",
       "IfCounter 1=\"0\\0,{C2}\"refused\\n\\0\nPrint \"never\\0\n",
       on_console("refused\n")},
      {"after a condition that does not hold the run goes on to the next Fail",
       "IfCounter 1=\"1\\0,{C2}\"not this\\0\nPrint \"on \\0\nFail 1\n",
       "on /:BIG.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FullMachine m;
    assemble(m, c.script);
    testing::Outcome out = run_to_end_here(m, [](Machine& n) {
      testing::lay_out_fields(n, {80, 80});
      testing::set_field(n, 1, "/:BIG.001");
    });
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_EQ(out.output, c.output);
  }
}

// A run that fails inside a subroutine leaves no call behind (unlike Stop), and the next run
// of the batch starts afresh at the first statement.
TEST(FailCommand, TheNextRunStartsAfreshAfterAFailedOne) {
  FullMachine m;
  assemble(m,
           "Increment 1\n"
           "Gosub @1\n"
           "Print \"done\\0\n"
           "Stop\n"
           "1: IfCounter 1=\"1\\0,{C2}\"first fails\\0\n"
           "Return\n");
  EXPECT_EQ(run_here(m), "first fails");
  EXPECT_EQ(m.call_depth, 0);
  EXPECT_EQ(batch_state(m).status, 1);
  EXPECT_EQ(run_here(m), "done");
  EXPECT_EQ(m.call_depth, 0);
  EXPECT_EQ(batch_state(m).status, 1);
}

}  // namespace
}  // namespace hewcut
