#include "io/operands.h"

#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "registers/fields.h"

namespace hewcut {

std::string take_name(Machine& m) {
  return std::string(take_text(m));
}

Stream& selected_stream(Machine& m) {
  if (m.io.second_selected) {
    if (!m.io.f2.is_open()) fail_statement(m, "No second file is open");
    return m.io.f2;
  }
  if (!m.io.fi.is_open()) fail_statement(m, "No input file is open");
  return m.io.fi;
}

Stream& output_stream(Machine& m) {
  if (!m.io.fo.is_open()) fail_statement(m, "No output file is open");
  return m.io.fo;
}

}  // namespace hewcut
