// The shared operand parsers. Each reads at m.position and leaves it just past the element;
// none consumes the separator that follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hewcut {

struct Machine;

// A run of decimal digits (possibly empty: 0), accumulated in 16 bits, read as signed. No
// blanks and no sign: in the statement text a '-' or a blank is the separator after it.
int16_t parse_number(Machine& m);

// A counter reference: a decimal number or '#' and a counter reference. Returns the 0-based
// index. Numbers above 1025 and below 1 end the process with a statement error.
int parse_counter_ref(Machine& m);

// A field reference: a decimal number or '#' and a counter reference; 0-based index, checked
// against the defined fields.
int parse_field_ref(Machine& m);

// A number operand (position, length, capacity): a decimal number, or '#' and a counter
// reference whose low 16 bits count, read as signed.
int16_t parse_number_operand(Machine& m);

// At a quote byte: steps past it, returns the bytes up to the NUL and steps past the NUL.
std::string_view take_quoted(Machine& m);

// At a quote byte: a quoted number, the quoted text read by read_signed_decimal.
int32_t take_quoted_number(Machine& m);

// A counter reference, or a quoted number, which is stored in the scratch counter (counter
// 1025) and named by it: the right-hand side of Calculate and of a counter comparison.
// Returns the 0-based index.
int parse_counter_or_quoted_number(Machine& m);

// The signed decimal reading: white space (blank, tab, LF, VT, FF, CR) skipped, an optional
// sign, digits up to the first non-digit, accumulated modulo 2^32; nothing after them is
// looked at. `digits` counts the digits and `length` the bytes read.
struct SignedDecimal {
  int32_t value = 0;
  size_t digits = 0;
  size_t length = 0;
};
SignedDecimal scan_signed_decimal(std::string_view text);

// The value of that reading, 0 for a text without digits: quoted numbers, SetCounter's number
// and TextToNumber. The image loader scans its numbers the same way and adds its own checks.
// Not merged with it: parse_number (no blanks or sign, 16 bits), DigitsToNumber (every digit
// of the text, wherever it stands; signs are ignored) and CalculateReal's real reading.
inline int32_t read_signed_decimal(std::string_view text) { return scan_signed_decimal(text).value; }

// Advances until it has stepped past the first NUL at or after the position.
void skip_past_nul(Machine& m);

// Steps over one byte; when it is not `expected`, fails the statement with `description`.
void expect_separator(Machine& m, char expected, std::string_view description);

// The low 16 bits of a counter's value read as a signed number (how a counter counts where
// a number is expected).
inline int16_t low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Counters count modulo 2^32: the low 32 bits of a file offset, and the wrapping sum.
inline int32_t low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// IfCounter's comparisons: < > = on signed values. is_counter_comparison tells the operators.
inline bool is_counter_comparison(uint8_t op) { return op == '<' || op == '>' || op == '='; }
inline bool compare_counters(uint8_t op, int32_t a, int32_t b) { return op == '<' ? a < b : op == '>' ? a > b : a == b; }

// Calculate's + - *, modulo 2^32 (its / stands apart: a quotient and a remainder).
inline bool is_wrapping_operation(uint8_t op) { return op == '+' || op == '-' || op == '*'; }
inline int32_t wrapping_operation(uint8_t op, int32_t a, int32_t b) {
  const uint32_t x = static_cast<uint32_t>(a);
  const uint32_t y = static_cast<uint32_t>(b);
  return static_cast<int32_t>(op == '+' ? x + y : op == '-' ? x - y : x * y);
}

}  // namespace hewcut
