// The run's files as the driver sees them: the input file fi and the output file fo that every
// run opens and closes, and the flush-and-close of every stream on the way out.
#pragma once

#include <string>

namespace hewcut {

struct Machine;

// The input name of standard input, and how messages name it.
inline constexpr char kStandardInputName[] = "-";
inline constexpr char kStandardInputShown[] = "standard input";

// Opens the input file in binary mode as fi, for reading, and for writing where the host
// allows it, and selects it for the reading commands; kStandardInputName opens standard
// input. An input that is no file (a pipe, a FIFO, a terminal, a device) is read forward only
// (see forward_input.h). False when it cannot be opened (missing, a directory, not readable).
bool open_run_input(Machine& m, const std::string& input_name);

// Opens output_name for writing (created or emptied) as fo, under the rules of
// open_for_writing, and records it as the run's output_name, from which the automatic output
// names are built. Returns an empty text, or why it cannot be opened; fi is then left open for
// the caller to close.
std::string open_run_output(Machine& m, const std::string& output_name);

// Closes fi, then whichever file is fo now; the second file stays open into later runs.
// A failed flush or close ends the process with a message naming the file, status 1.
void close_run_files(Machine& m);

}  // namespace hewcut
