// The error-report convention of the interpreter: a failure is raised, never printed here,
// and unwinds to the run loop and the driver above it, which print its message and end the
// run or the process.
#pragma once

#include <string>
#include <string_view>

namespace hewcut {

struct Machine;

// What every failure of the engine throws: the exact bytes of the message to print, the
// status the process ends with, and how much it ends. A run failure (kRun) ends the current
// run of the script, not the process: the run loop empties its call stack and lets it go on
// to the driver, which prints the message, closes the run's files and goes on with the
// batch's next input; the batch then ends with status 1. A process failure (kProcess) goes up
// to the driver's one way out, which prints the message, then flushes and closes every open
// file (reporting what failed to close), removes the temporary and work files and ends the
// process with `status`, raised to the batch's.
struct Ended {
  enum class Scope { kRun, kProcess };
  Scope scope;
  std::string message;
  int status;
  // The file the failure is of where the message names none ("": the run's input).
  std::string about = {};
};

// Statement errors. A handler names what went wrong, e.g. "Field number too large"; the
// message frames that description with the text of the statement at statement_start:
//   "\r\n" description ":\r\n[" statement text "\r\n"
// and the process ends with status 1.
[[noreturn]] void fail_statement(Machine& m, std::string_view description);

// The descriptions that more than one command reports.
inline constexpr char kNeedCommaBetweenArguments[] = "Need comma between arguments";
inline constexpr char kPositionOutsideTheField[] = "Position outside the field";
inline constexpr char kLengthOutsideTheField[] = "Length outside the field";
inline constexpr char kCounterNumberTooLarge[] = "Counter number too large";

// The text of the statement at statement_start: its bytes up to the first NUL.
std::string statement_text(const Machine& m);

// A failure with a message that shows no statement; the process ends with status 1. `about`
// names the file it is of where the message does not (see Ended).
[[noreturn]] void fail_process(Machine& m, const std::string& message, std::string_view about = {});

// Ends the current run of the script, not the process, with a message that names the file and
// says why. For refusals that concern one input only (a piece that is the input itself, a
// name that is no file).
[[noreturn]] void fail_run(Machine& m, const std::string& message);

}  // namespace hewcut
