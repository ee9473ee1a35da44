// How a run of the script and the process end: the failures that the engine raises (Ended,
// see interp/errors.h) are caught here, their messages printed, and the process leaves
// through one way out.
#pragma once

#include <functional>
#include <string_view>

namespace hewcut {

struct Machine;

// Prints a failure's message in the console's face (see io/console.h): as it is in the
// transcript; as its plain lines on standard error in the plain face, a failure that names no
// file said of `about`, or of the batch's input where that is empty.
void report_failure(Machine& m, std::string_view message, std::string_view about = {});

// Runs the script once over the files the run has open. Returns false when a run failure
// ended it: its message is printed and the batch's status becomes 1. A process failure goes on
// up to run_to_end.
bool run_script(Machine& m);

// Does `work`, the whole of what the process was started for, then leaves by the one way out,
// and returns the status the process ends with (its caller ends the process with it, nothing
// else does). A failure that ends the process prints its message first; memory that runs out
// prints "hewcut: out of memory", the piece being written (which lacks its end) removed instead
// of put in place; both give status 1. The way out: removes the work files, flushes and closes
// every open file (the piece being written is put in place as its file is closed, unless its
// write failed), restores the terminal, removes what temporary files are left, prints what
// failed to flush or close (status 1), flushes the console (whose lost output is status 1 too).
// The status is raised to the batch's (BatchState::status, driver/batch_state.h) when that is higher.
int run_to_end(Machine& m, const std::function<void()>& work);

}  // namespace hewcut
