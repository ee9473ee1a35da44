/*
 * Turns the operands and the selection flag of the file commands into a name or an open stream.
 * open_selected_stream reports a closed stream as nullptr, while selected_stream and output_stream
 * end in a statement error instead.
 */
#include "io/operands.h"

#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/io_state.h"
#include "registers/fields.h"

namespace hewcut {

std::string take_name(Machine& m) {
  return std::string(take_text(m));
}

Stream* open_selected_stream(Machine& m) {
  Stream& s = m.io->second_selected ? m.io->f2 : m.io->fi;
  return s.is_open() ? &s : nullptr;
}

Stream& selected_stream(Machine& m) {
  if (Stream* s = open_selected_stream(m)) return *s;
  fail_statement(m, m.io->second_selected ? "No second file is open" : "No input file is open");
}

Stream& output_stream(Machine& m) {
  if (!m.io->fo.is_open()) fail_statement(m, "No output file is open");
  return m.io->fo;
}

}  // namespace hewcut
