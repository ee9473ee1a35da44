// The shared operand parsers. Each reads at m.position and leaves it just past the element;
// none consumes the separator that follows.
#pragma once

#include <cstdint>
#include <string_view>

namespace hewcut {

struct Machine;

// A run of decimal digits (possibly empty: 0), accumulated in 16 bits, read as signed.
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

// The signed decimal reading of quoted numbers and texts: white space (blank, tab, LF, VT,
// FF, CR) skipped, an optional sign, digits up to the first non-digit, modulo 2^32.
int32_t read_signed_decimal(std::string_view text);

// Advances until it has stepped past the first NUL at or after the position.
void skip_past_nul(Machine& m);

// Steps over one byte; when it is not `expected`, fails the statement with `description`.
void expect_separator(Machine& m, char expected, std::string_view description);

// The low 16 bits of a counter's value read as a signed number (how a counter counts where
// a number is expected).
inline int16_t low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace hewcut
