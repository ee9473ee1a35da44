// The error-report convention of the interpreter and the one way out of the process.
#pragma once

#include <string>
#include <string_view>

namespace hewcut {

struct Machine;

// Statement errors. A handler names what went wrong, e.g. "Field number too large"; the
// message printed frames that description with the text of the statement at statement_start:
//   "\r\n" description ":\r\n[" statement text "\r\n"
// Then the process ends with status 1, flushing and closing every open file.
[[noreturn]] void fail_statement(Machine& m, std::string_view description);

// The descriptions that more than one command reports.
inline constexpr char kNeedCommaBetweenArguments[] = "Need comma between arguments";
inline constexpr char kPositionOutsideTheField[] = "Position outside the field";
inline constexpr char kLengthOutsideTheField[] = "Length outside the field";
inline constexpr char kCounterNumberTooLarge[] = "Counter number too large";

// The text of the statement at statement_start: its bytes up to the first NUL.
std::string statement_text(const Machine& m);

// Prints a message that shows no statement, then ends the process with status 1.
[[noreturn]] void fail_process(Machine& m, const std::string& message);

// Ends the process, the one way out: flushes and closes every open file, restores the
// terminal, prints what failed to flush or close (the status is then 1), exits. The status is
// raised to the batch's (Machine::batch_status) when that is higher.
[[noreturn]] void end_process(Machine& m, int status);

// The way out when memory runs out, anywhere in the process: "hewcut: out of memory", the
// piece being written (which lacks its end) removed instead of put in place, then the one way
// out as for any failure, which removes the temporary and work files; status 1. `m` is null
// when memory ran out before the machine was made.
[[noreturn]] void fail_out_of_memory(Machine* m);

// Ends the current run of the script, not the process: prints the message (which names the
// file and says why), and the run's loop returns to the driver, which closes the run's files
// and goes on with the batch's next input; the batch then ends with status 1. For refusals
// that concern one input only (a piece that is the input itself, a name that is no file).
[[noreturn]] void fail_run(Machine& m, const std::string& message);

// What fail_run throws; only the run loop catches it.
struct RunFailed {};

}  // namespace hewcut
