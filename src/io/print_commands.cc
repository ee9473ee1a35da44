#include <string>
#include <string_view>

#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/console.h"
#include "registers/fields.h"

namespace hewcut {

namespace {

// The items of Print and Fail, each handed to `emit` as it is read (so that an item that is
// not a field stops the statement after the items before it have gone out).
template <typename Emit>
void take_items(Machine& m, Emit emit) {
  while (m.peek() != 0) {
    emit(take_text(m));
    m.advance();  // the separator
  }
  m.advance();  // the statement's NUL
}

}  // namespace

// Print: item{,item} with item a quoted text or a field reference — each written to the
// console in order, nothing added between them.
void cmd_print(Machine& m) {
  take_items(m, [](std::string_view text) { console_write(text); });
}

// Fail: [item{,item}] as Print's — the items, written as Print writes them, are the message
// with which the run ends; the batch goes on with its next input and the process ends with
// status 1. Without items the run fails silently.
void cmd_fail(Machine& m) {
  std::string message;
  if (m.peek() == ']' && m.peek_at(m.position + 1) == 0) {
    m.advance();
    m.advance();
  } else {
    take_items(m, [&message](std::string_view text) { message += text; });
  }
  fail_run(m, message);
}

}  // namespace hewcut
