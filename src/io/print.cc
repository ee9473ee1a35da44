#include <string_view>

#include "interp/machine.h"
#include "interp/operands.h"
#include "io/console.h"
#include "registers/fields.h"

namespace hewcut {

// Print: item{,item} with item a quoted text or a field reference — each written to the
// console in order, nothing added between them.
void cmd_print(Machine& m) {
  for (;;) {
    uint8_t b = m.peek();
    if (b == 0) break;
    if (b == '"') {
      console_write(take_quoted(m));
    } else {
      int f = parse_field_ref(m);
      std::string_view text = field_text(m, f);
      m.advance();  // the separator
      console_write(text);
      continue;
    }
    m.advance();  // the separator after the quoted text
  }
  m.advance();  // the statement's NUL
}

}  // namespace hewcut
