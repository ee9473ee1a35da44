// Counter arithmetic (32-bit, wrapping) and real arithmetic on field texts.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "registers/fields.h"
#include "registers/text_operands.h"

namespace hewcut {

namespace {

constexpr const char kInvalidOperator[] = "Invalid math operator";

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

// The real value of a text: only its first 99 characters count; white space, an optional
// sign, digits with an optional '.' and fraction, an optional exponent (E or e, optional
// sign, digits). Reading stops at the first byte that does not fit; no number gives 0.
// A value too large for a double reads as an infinity, one too small as 0.
double text_to_real(std::string_view text) {
  if (text.size() > 99) text = text.substr(0, 99);
  size_t i = 0;
  const size_t n = text.size();
  auto at = [&](size_t k) { return k < n ? static_cast<uint8_t>(text[k]) : uint8_t{0}; };
  while (i < n && is_white_space(at(i))) ++i;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') negative = at(i++) == '-';
  const size_t begin = i;
  size_t integer_digits = 0;
  while (is_digit(at(i))) ++i, ++integer_digits;
  size_t point = i;
  size_t fraction_digits = 0;
  if (at(i) == '.') {
    ++i;
    while (is_digit(at(i))) ++i, ++fraction_digits;
  }
  if (integer_digits + fraction_digits == 0) return 0.0;  // "", "-", ".", "abc": no number
  size_t end = i;
  // The exponent belongs to the number only when at least one digit follows E/e and its sign.
  long exponent = 0;
  if (at(i) == 'e' || at(i) == 'E') {
    size_t j = i + 1;
    bool exponent_negative = false;
    if (at(j) == '+' || at(j) == '-') exponent_negative = at(j++) == '-';
    if (is_digit(at(j))) {
      while (is_digit(at(j))) {
        if (exponent < 100000) exponent = exponent * 10 + (at(j) - '0');
        ++j;
      }
      if (exponent_negative) exponent = -exponent;
      end = j;
    }
  }
  double value = 0.0;
  std::from_chars_result r = std::from_chars(text.data() + begin, text.data() + end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Decimal magnitude of the first non-zero digit decides: far above 1 overflows, far below
    // underflows. (An all-zero mantissa is never out of range.)
    long magnitude = 0;
    for (size_t k = begin; k < end; ++k) {
      if (k == point) continue;
      if (at(k) != '0') {
        magnitude = k < point ? static_cast<long>(point - k) - 1 : -static_cast<long>(k - point);
        break;
      }
    }
    value = magnitude + exponent > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

// The text of a real result: the general format with 16 significant digits (as "%.16g"),
// and "Inf", "-Inf" or "NaN" for results that are not finite. A NaN carries no meaningful
// sign (0/0 yields one with the sign bit set on common hardware), so it is always "NaN".
std::string real_to_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  char buffer[40];
  std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 16);
  return std::string(buffer, r.ptr);
}

}  // namespace

// Calculate: a op b=r, b may be a quoted number (stored in counter 1025 first); op is + - * /,
// and division also writes the remainder into counter r + 1.
void cmd_calculate(Machine& m) {
  int a = parse_counter_ref(m);
  uint8_t op = m.next();
  int b = parse_counter_or_quoted_number(m);
  expect_separator(m, '=', "Equal sign missing");
  int r = parse_counter_ref(m);
  if (is_wrapping_operation(op)) {
    m.counter_at(r) = wrapping_operation(op, m.counter_at(a), m.counter_at(b));
    skip_past_nul(m);
    return;
  }
  switch (op) {
    case '/': {
      // The remainder goes into the counter after r; counter 1025 has none after it, so a
      // division into it is refused rather than writing outside the table.
      if (r == kCounterCount - 1) fail_statement(m, "No counter after the result for the remainder");
      int32_t dividend = m.counter_at(a);
      int32_t divisor = m.counter_at(b);
      int32_t quotient = 0;
      int32_t remainder = 0;
      if (divisor == -1) {
        quotient = wrapping_operation('-', 0, dividend);  // wraps: INT_MIN / -1 is INT_MIN
      } else if (divisor != 0) {
        quotient = dividend / divisor;  // truncates toward zero
        remainder = dividend % divisor;  // carries the dividend's sign
      }
      // Both results come from the operands as they stood, so r may name a or b.
      m.counter_at(r) = quotient;
      m.counter_at(r + 1) = remainder;
      break;
    }
    default: fail_statement(m, kInvalidOperator);
  }
  skip_past_nul(m);
}

// CalculateReal: f op g=t, g may be a quoted number; t := the double-precision result as text.
// Division by zero gives the IEEE result: Inf or -Inf for a non-zero dividend, NaN for 0 / 0.
void cmd_calculate_real(Machine& m) {
  double x = text_to_real(field_text(m, parse_field_ref(m)));
  uint8_t op = m.next();
  double y = text_to_real(take_text(m));
  expect_separator(m, '=', "Missing equal sign");
  double result;
  switch (op) {
    case '+': result = x + y; break;
    case '-': result = x - y; break;
    case '*': result = x * y; break;
    case '/': result = x / y; break;
    default: fail_statement(m, kInvalidOperator);
  }
  int t = parse_field_ref(m);
  store_text(m, t, real_to_text(result));
  skip_past_nul(m);
}

}  // namespace hewcut

namespace hewcut {

namespace {

// The number every decimal digit of a text forms, as DigitsToNumber reads it, in 64 bits
// (modulo 2^64): a size or count the options took above 2147483647 is held in a field as digits.
uint64_t digits_value(std::string_view text) {
  uint64_t value = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') value = value * 10u + static_cast<uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

// SplitDigits: f/j=r,k — j may be a quoted number. The number f's digits form, divided by j's
// value in 64 bits: r := the low 32 bits of the quotient, r + 1 := the remainder, k := the
// quotient's bits above those (at most 2147483647), so that a loop that counts r down to 0 and
// goes round k times more takes the whole quotient. A divisor of 0 or less gives 0 everywhere.
void cmd_split_digits(Machine& m) {
  const int f = parse_field_ref(m);
  const uint8_t op = m.next();
  const int j = parse_counter_or_quoted_number(m);
  expect_separator(m, '=', "Equal sign missing");
  const int r = parse_counter_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  const int k = parse_counter_ref(m);
  if (op != '/') fail_statement(m, kInvalidOperator);
  if (r == kCounterCount - 1) fail_statement(m, "No counter after the result for the remainder");
  const uint64_t value = digits_value(field_text(m, f));
  const int32_t divisor = m.counter_at(j);
  uint64_t quotient = 0;
  uint64_t remainder = 0;
  if (divisor > 0) {
    quotient = value / static_cast<uint64_t>(divisor);
    remainder = value % static_cast<uint64_t>(divisor);
  }
  const uint64_t high = quotient >> 32;
  m.counter_at(r) = static_cast<int32_t>(static_cast<uint32_t>(quotient));
  m.counter_at(r + 1) = static_cast<int32_t>(remainder);
  m.counter_at(k) = static_cast<int32_t>(high > 2147483647u ? 2147483647u : high);
  skip_past_nul(m);
}

// MultiplyDigits: f*j=t — t := the decimal text of the number f's digits form times j's value
// (taken as 0 when negative), in full. A product beyond 64 bits is refused.
// SubtractDigits: f-j=t — the same for f's number less j's value: a budget of any size the
// options take, counted down by what a block gave it. A difference below 0 gives 0.
void cmd_digits_arithmetic(Machine& m) {
  const bool multiply = m.opcode_is(Op::MultiplyDigits);
  const int f = parse_field_ref(m);
  const uint8_t op = m.next();
  const int j = parse_counter_ref(m);
  expect_separator(m, '=', "Equal sign missing");
  const int t = parse_field_ref(m);
  if (op != (multiply ? '*' : '-')) fail_statement(m, kInvalidOperator);
  const int32_t counted = m.counter_at(j);
  const uint64_t operand = static_cast<uint64_t>(counted < 0 ? 0 : counted);
  const uint64_t value = digits_value(field_text(m, f));
  uint64_t result = 0;
  if (!multiply) {
    result = value > operand ? value - operand : 0;
  } else if (__builtin_mul_overflow(value, operand, &result)) {
    fail_statement(m, "Number too large");
  }
  store_text(m, t, std::to_string(result));
  skip_past_nul(m);
}

}  // namespace hewcut
