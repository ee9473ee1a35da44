// Operands and targets shared by the file commands: a file name given as a quoted text or a
// field's text, and the stream that the reading commands use.
#pragma once

#include <string>

#include "io/stream.h"

namespace hewcut {

struct Machine;

// A file name: a text operand (take_text), copied. Names are not held to any length of their
// own: whatever a field can hold is handed on whole.
std::string take_name(Machine& m);

// The stream of the selected input: fi, or f2 after SelectSecond. Using the second file
// while none is open is a statement error, never a use of a missing stream.
Stream& selected_stream(Machine& m);

// The output file fo; a statement error when there is none.
Stream& output_stream(Machine& m);

}  // namespace hewcut
