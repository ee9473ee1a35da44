// The counter commands: assigning, stepping, counting down with an action, and moving values
// between counters and field texts.

#include <cstring>
#include <string>

#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "registers/fields.h"
#include "registers/text_operands.h"

namespace hewcut {

// SetCounter: k=number | k=#j
void cmd_set_counter(Machine& m) {
  int k = parse_counter_ref(m);
  expect_separator(m, '=', "Need equal sign between arguments");
  if (m.peek() == '#') {
    m.advance();
    int j = parse_counter_ref(m);
    m.counter_at(k) = m.counter_at(j);
  } else {
    // The number is read from the statement text up to its NUL.
    Position start = m.position;
    skip_past_nul(m);
    std::string_view text(reinterpret_cast<const char*>(m.code_buffer.data() + start),
                          static_cast<size_t>(m.position - start));
    m.counter_at(k) = read_signed_decimal(text);
    return;
  }
  skip_past_nul(m);
}

// Increment: k
void cmd_increment(Machine& m) {
  int k = parse_counter_ref(m);
  m.counter_at(k) = wrap_add(m.counter_at(k), 1);
  skip_past_nul(m);
}

// Decrement: [^]k [,action] — with an action, performs it when k became 0 (with ^: when not).
void cmd_decrement(Machine& m) {
  bool invert = false;
  if (m.peek() == '^') {
    invert = true;
    m.advance();
  }
  int k = parse_counter_ref(m);
  m.counter_at(k) = wrap_add(m.counter_at(k), -1);
  if (m.peek() == ']') {
    skip_past_nul(m);
    return;
  }
  bool condition = (m.counter_at(k) == 0) != invert;
  if (condition) m.advance();  // the separator before the action, not tested
  perform_action(m, condition);
}

// GetLength: f,k
void cmd_get_length(Machine& m) {
  int f = parse_field_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int k = parse_counter_ref(m);
  m.counter_at(k) = static_cast<int32_t>(field_length(m, f));
  skip_past_nul(m);
}

// NumberToText: k,f — f := k in decimal, a '-' for negative values.
void cmd_number_to_text(Machine& m) {
  int k = parse_counter_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int f = parse_field_ref(m);
  store_text(m, f, std::to_string(m.counter_at(k)));
  skip_past_nul(m);
}

// TextToNumber: f,k — k := the signed decimal number at the start of f's text.
void cmd_text_to_number(Machine& m) {
  int f = parse_field_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int k = parse_counter_ref(m);
  m.counter_at(k) = read_signed_decimal(field_text(m, f));
  skip_past_nul(m);
}

// DigitsToNumber: f,k — k := the number formed by every decimal digit of f's text. Not the
// signed reading: digits count wherever they stand and signs are bytes like any other.
void cmd_digits_to_number(Machine& m) {
  int f = parse_field_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int k = parse_counter_ref(m);
  uint32_t value = 0;
  for (char c : field_text(m, f)) {
    if (c >= '0' && c <= '9') value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  m.counter_at(k) = static_cast<int32_t>(value);
  skip_past_nul(m);
}

// PutCharCode: k,[(p)]f — the byte at position p of f := low 8 bits of k; no terminator.
void cmd_put_char_code(Machine& m) {
  int k = parse_counter_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int p = optional_position(m);
  int f = parse_field_ref(m);
  uint8_t code = static_cast<uint8_t>(m.counter_at(k));
  // Positions 1 to capacity name the field's bytes; position capacity + 1 is the guard,
  // which only a 0 may be written into (it already holds 0). Any other position, or a
  // non-zero code for the guard, would leave the field: the statement is refused.
  int capacity = field_capacity(m, f);
  if (p < 1 || p > capacity + 1 || (p == capacity + 1 && code != 0)) {
    fail_statement(m, kPositionOutsideTheField);
  }
  // The guard holds its 0 already (a field that is a view keeps its view).
  if (p <= capacity) field_data(m, f)[p - 1] = code;
  skip_past_nul(m);
}

// GetCharCode: [(p)]f,k — k := the byte at position p of f, 0 to 255.
void cmd_get_char_code(Machine& m) {
  int p = optional_position(m);
  int f = parse_field_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int k = parse_counter_ref(m);
  // A position outside the field's storage reads as 0 (like the terminator).
  int capacity = field_capacity(m, f);
  m.counter_at(k) = (p >= 1 && p <= capacity + 1) ? field_data(m, f)[p - 1] : 0;
  skip_past_nul(m);
}

}  // namespace hewcut
