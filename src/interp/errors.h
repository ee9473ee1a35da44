// The error-report convention of the interpreter and the one way out of the process.
#pragma once

#include <string>

namespace hewcut {

struct Machine;

// Prints "\r\n<description>:\r\n[<statement text>\r\n"; `format` is the whole message with one
// %s for the statement text (e.g. "\r\nField number too large:\r\n[%s\r\n"). Then ends the
// process with status 1, flushing and closing every open file.
[[noreturn]] void fail_statement(Machine& m, const char* format);

// The same with a description built at run time ("Text too long for field 4 (3 characters)").
[[noreturn]] void fail_statement_described(Machine& m, const std::string& description);

// The text of the statement at statement_start: its bytes up to the first NUL.
std::string statement_text(const Machine& m);

// Prints a message that shows no statement, then ends the process with status 1.
[[noreturn]] void fail_process(Machine& m, const std::string& message);

// Ends the process, the one way out: flushes and closes every open file, restores the
// terminal, prints what failed to flush or close (the status is then 1), exits. The status is
// raised to the batch's (Machine::batch_status) when that is higher.
[[noreturn]] void end_process(Machine& m, int status);

// Ends the current run of the script, not the process: prints the message (which names the
// file and says why), and the run's loop returns to the driver, which closes the run's files
// and goes on with the batch's next input; the batch then ends with status 1. For refusals
// that concern one input only (a piece that is the input itself, a name that is no file).
[[noreturn]] void fail_run(Machine& m, const std::string& message);

// What fail_run throws; only the run loop catches it.
struct RunFailed {};

}  // namespace hewcut
