#include "interp/operands.h"

#include <cstring>

#include "interp/errors.h"
#include "interp/machine.h"

namespace hewcut {

namespace {

constexpr const char kFieldTooLarge[] = "Field number too large";
// Number 0, or a negative number reached through a 16-bit reading, names nothing.
constexpr const char kCounterBelowOne[] = "Counter number below 1";
constexpr const char kFieldBelowOne[] = "Field number below 1";

int check_counter_number(Machine& m, int number) {
  if (number > kCounterCount) fail_statement(m, kCounterNumberTooLarge);
  if (number < 1) fail_statement(m, kCounterBelowOne);
  return number - 1;
}

// '#' prefixes and then a decimal number: the number names a counter, each '#' level takes
// the low 16 bits of the counter named so far. Iterative, so that a long chain of '#'
// cannot exhaust the stack; the checks come in the same order as nested references would.
int16_t read_indirect_number(Machine& m) {
  int levels = 0;
  while (m.peek() == '#') {
    m.advance();
    ++levels;
  }
  int16_t number = parse_number(m);
  for (int i = 0; i < levels; ++i) {
    int index = check_counter_number(m, number);
    number = low16(m.counter_at(index));
  }
  return number;
}

}  // namespace

int16_t parse_number(Machine& m) {
  uint16_t value = 0;
  while (m.peek() >= '0' && m.peek() <= '9') {
    value = static_cast<uint16_t>(value * 10u + static_cast<uint16_t>(m.next() - '0'));
  }
  return static_cast<int16_t>(value);
}

int parse_counter_ref(Machine& m) { return check_counter_number(m, read_indirect_number(m)); }

int parse_field_ref(Machine& m) {
  int number = read_indirect_number(m);
  if (number > m.field_count) fail_statement(m, kFieldTooLarge);
  if (number < 1) fail_statement(m, kFieldBelowOne);
  return number - 1;
}

int16_t parse_number_operand(Machine& m) { return read_indirect_number(m); }

std::string_view take_quoted(Machine& m) {
  m.advance();  // the quote
  Position start = m.position;
  const uint8_t* base = m.code_buffer.data();
  // An empty text still points into the code, so that callers may copy from it.
  if (start >= m.code_length) return {reinterpret_cast<const char*>(base + m.code_length), 0};
  // The byte after the code is always NUL, so the search ends inside the buffer.
  size_t limit = static_cast<size_t>(m.code_length - start);
  const void* nul = std::memchr(base + start, 0, limit);
  size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (base + start)) : limit;
  m.position = start + static_cast<Position>(length);
  m.advance();  // the NUL
  return {reinterpret_cast<const char*>(base + start), length};
}

int32_t take_quoted_number(Machine& m) { return read_signed_decimal(take_quoted(m)); }

int parse_counter_or_quoted_number(Machine& m) {
  if (m.peek() != '"') return parse_counter_ref(m);
  m.counter_at(kScratchCounter) = take_quoted_number(m);
  return kScratchCounter;
}

SignedDecimal scan_signed_decimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t first_digit = i;
  uint32_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10u + static_cast<uint32_t>(text[i++] - '0');
  }
  if (negative) value = 0u - value;
  return {static_cast<int32_t>(value), i - first_digit, i};
}

void skip_past_nul(Machine& m) {
  while (m.position < m.code_length && m.code_buffer[static_cast<size_t>(m.position)] != 0) ++m.position;
  m.advance();
}

void expect_separator(Machine& m, char expected, std::string_view description) {
  if (m.next() != static_cast<uint8_t>(expected)) fail_statement(m, description);
}

}  // namespace hewcut
