// The commands that join, cut and assign texts: Append, Copy, Clear, SetText, and
// GetUserArgument, which assigns a user argument.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "registers/fields.h"
#include "registers/text_operands.h"

namespace hewcut {

namespace {

// At most `count` bytes of `text`; a negative count sets no limit.
std::string_view limit_to(std::string_view text, int count) {
  if (count < 0 || static_cast<size_t>(count) >= text.size()) return text;
  return text.substr(0, static_cast<size_t>(count));
}

}  // namespace

// Append: [(s,n)]source,[(p)]g with source a field or a quoted text — appends up to n bytes of
// the source from position s to g, or with (p) writes them over g from position p.
void cmd_append(Machine& m) {
  Window w = optional_window(m);
  std::string_view source = take_text(m);
  expect_separator(m, ',', kNeedCommaBetweenFields);
  bool overlay = m.peek() == '(';
  int p = overlay ? optional_position(m) : 0;
  int g = parse_field_ref(m);
  // The piece is measured before anything is written, so a field appended to itself
  // receives a copy of its text as it stood before the command.
  std::string_view piece = limit_to(piece_from(source, w.start), w.count);
  uint8_t* data = field_data(m, g);
  size_t capacity = field_capacity(m, g);
  if (!overlay) {
    size_t length = field_length(m, g);
    if (length + piece.size() > capacity) fail_text_too_long(m, g);
    if (!piece.empty()) std::memmove(data + length, piece.data(), piece.size());
    data[length + piece.size()] = 0;
  } else {
    // Overlay writes no terminator. Positions 1 to capacity + 1 lie in the field (the last
    // one only for an empty piece); the written bytes may not reach the guard byte, so a
    // piece that would run past the capacity is refused like an over-long text.
    if (p < 1 || static_cast<size_t>(p) > capacity + 1) {
      fail_statement(m, kPositionOutsideTheField);
    }
    if (static_cast<size_t>(p - 1) + piece.size() > capacity) fail_text_too_long(m, g);
    if (!piece.empty()) std::memmove(data + (p - 1), piece.data(), piece.size());
  }
  skip_past_nul(m);
}

// Copy: [(s,n)]f,g — g := up to n bytes of f from position s (n = 0: empty; n < 0: unchanged).
void cmd_copy(Machine& m) {
  Window w = optional_window(m);
  int f = parse_field_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenFields);
  int g = parse_field_ref(m);
  if (w.count >= 0) {
    // store_text moves the bytes, so f and g may be the same field.
    std::string_view piece = limit_to(piece_from(field_text(m, f), w.start), w.count);
    store_text(m, g, piece);
  }
  skip_past_nul(m);
}

// Clear: f{,f}
void cmd_clear(Machine& m) {
  for_each_listed_field(m, [&](int f) { field_data(m, f)[0] = 0; });
}

// SetText: f, any one byte, quoted text
void cmd_set_text(Machine& m) {
  int f = parse_field_ref(m);
  m.advance();  // any byte
  if (m.peek() != '"') fail_statement(m, "String must begin with a quote");
  store_text(m, f, take_quoted(m));
  skip_past_nul(m);
}

// GetUserArgument: n,f with n from 1 to 10 — f := user argument n, empty when not given.
void cmd_get_user_argument(Machine& m) {
  // n is read like a counter number (so above 1025 is "too large"), but 0 and negative
  // numbers are outside 1 to 10 and get the user-argument message.
  int n = parse_number_operand(m);
  if (n > kCounterCount) fail_statement(m, kCounterNumberTooLarge);
  if (n < 1 || n > kUserArgCount) fail_statement(m, "User arguments only between 1 and 10");
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int f = parse_field_ref(m);
  const std::optional<std::string>& argument = m.user_args[static_cast<size_t>(n - 1)];
  store_text(m, f, argument ? std::string_view(*argument) : std::string_view(""));
  skip_past_nul(m);
}

}  // namespace hewcut
