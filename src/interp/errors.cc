/*
 * Failures become thrown Ended values here; a statement error first frames the text of the failing
 * statement.
 */
#include "interp/errors.h"

#include "interp/machine.h"

namespace hewcut {

std::string statement_text(const Machine& m) {
  std::string text;
  // The first NUL ends the text, even one closing a quoted operand: 1#"x\0,@1 shows only the
  // opcode byte and 1#"x.
  for (Position p = m.statement_start; p >= 0 && p < m.code_length; ++p) {
    uint8_t b = m.code_buffer[static_cast<size_t>(p)];
    if (b == 0) break;
    text.push_back(static_cast<char>(b));
  }
  return text;
}

void fail_statement(Machine& m, std::string_view description) {
  std::string message = "\r\n";
  message += description;
  message += ":\r\n[";
  message += statement_text(m);
  message += "\r\n";
  fail_process(m, message);
}

void fail_process(Machine&, const std::string& message, std::string_view about) {
  throw Ended{Ended::Scope::kProcess, message, 1, std::string(about)};
}

// Leaves `about` empty, which stands for the run's input.
void fail_run(Machine&, const std::string& message) { throw Ended{Ended::Scope::kRun, message, 1}; }

}  // namespace hewcut
