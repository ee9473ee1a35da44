// Operands and targets shared by the file commands: a file name given as a quoted text or a
// field's text, and the stream that the reading commands use.
#pragma once

#include <cstdint>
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
// The same stream where it is open, else nullptr.
Stream* open_selected_stream(Machine& m);

// One field's part of ReadBlock: up to the field's capacity from the stream, the count
// returned and the field's bytes in *bytes. Where the fast paths are on and the read window
// serves, a full block leaves the field a view of the window (see BlockView).
size_t read_block_into_field(Machine& m, Stream& s, int index, const uint8_t** bytes);

// The output file fo; a statement error when there is none.
Stream& output_stream(Machine& m);

// Where a reading command goes on: the next statement, or at the end of the input label 64
// (label 35 for the second file), or the end of the run when the script has no such label.
void finish_read(Machine& m);

// The offset a 32-bit counter value names near the current offset (see SetPosition).
int64_t offset_near(int32_t value, int64_t current);

// SetPosition's move: to the offset a 32-bit counter value names near the current position;
// the process ends with its message when the file refuses it.
void set_position_from_counter(Machine& m, Stream& s, int32_t value);

}  // namespace hewcut
