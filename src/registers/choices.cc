// The choice list and the branch on it: SetChoices, BranchOnChoice.

#include <array>
#include <cstdint>

#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "registers/fields.h"
#include "registers/text_operands.h"

namespace hewcut {

// SetChoices: b{,b} — the choice list becomes the listed bytes in order. An empty list
// leaves no choice. The list holds at most 255 choices (and its zero end); a longer list
// is refused rather than cut, since the choices dropped would silently never match.
void cmd_set_choices(Machine& m) {
  std::array<uint8_t, 256> choices{};
  size_t count = 0;
  bool too_many = false;
  for_each_listed_byte(m, [&](uint8_t b) {
    if (count == choices.size() - 1) {
      too_many = true;
    } else {
      choices[count++] = b;
    }
  });
  if (too_many) fail_statement(m, "Too many choices");
  m.choice_list = choices;
}

// BranchOnChoice: f, then '@' and a label byte per choice — jumps to the label paired with
// the first choice equal to f's first byte; continues after the statement when none is.
// The markers are found by scanning forward from the byte after the field reference; a label
// byte is never taken for a marker, whatever its value, but a label byte 0 is also the end of
// the statement's text, so no marker after it is looked for. A choice that has no marker of
// its own (fewer markers than choices) cannot branch: the scan stops at the statement's NUL,
// never beyond it, and execution continues with the next statement.
void cmd_branch_on_choice(Machine& m) {
  int f = parse_field_ref(m);
  uint8_t x = field_data(m, f)[0];  // 0 for an empty text, which no choice equals
  for (size_t i = 0; i < m.choice_list.size() && m.choice_list[i] != 0; ++i) {
    while (m.peek() != '@' && m.peek() != 0) m.advance();
    if (m.peek() == 0) break;
    m.advance();  // the '@'
    if (m.choice_list[i] == x) {
      transfer_to_label(m);
      return;
    }
    if (m.peek() != 0) m.advance();  // the label byte
  }
  // No branch: the statement ends at its first NUL, whatever label bytes come before it.
  skip_past_nul(m);
}

}  // namespace hewcut
