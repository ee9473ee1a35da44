// The conditional statements: terms joined by '&' and '|' strictly left to right (no
// precedence), every term evaluated, then ',' and the action.

#include <cstring>
#include <string_view>

#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "registers/fields.h"

namespace hewcut {

namespace {

using Term = bool (*)(Machine&);

void evaluate_and_act(Machine& m, Term term) {
  bool result = term(m);
  for (;;) {
    uint8_t b = m.peek();
    if (b == ',') break;
    if (b == '&') {
      m.advance();
      bool next = term(m);
      result = result && next;
    } else if (b == '|') {
      m.advance();
      bool next = term(m);
      result = result || next;
    } else {
      fail_statement(m, "Invalid logical operand");
    }
  }
  m.advance();  // the ','
  perform_action(m, result);
}

bool invert_mark(Machine& m) {
  if (m.peek() != '^') return false;
  m.advance();
  return true;
}

bool blank_term(Machine& m) {
  bool invert = invert_mark(m);
  std::string_view text = field_text(m, parse_field_ref(m));
  bool blank = text.find_first_not_of(' ') == std::string_view::npos;
  return blank != invert;
}

// 1-based position of the first occurrence of `needle` in `hay`, 0 when none; an empty
// needle is found at the terminator (length + 1).
size_t occurrence(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return hay.size() + 1;
  size_t at = hay.find(needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

int compare_bytes(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares as unsigned bytes
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool string_term(Machine& m) {
  int start = 1;
  if (m.peek() == '(') {
    m.advance();
    start = parse_number_operand(m);
    m.advance();  // the ')', not tested
  }
  int f = parse_field_ref(m);
  bool invert = invert_mark(m);
  uint8_t op = m.next();
  std::string_view right = take_text(m);
  std::string_view text = field_text(m, f);
  // A start position below 1 counts as 1; one past the text's end names the empty text, so
  // nothing outside the field is ever compared.
  size_t from = start < 1 ? 0 : static_cast<size_t>(start - 1);
  std::string_view left = from >= text.size() ? std::string_view() : text.substr(from);
  bool value;
  switch (op) {
    case '=': value = left == right; break;
    case '<': value = compare_bytes(left, right) < 0; break;
    case '>': value = compare_bytes(left, right) > 0; break;
    case '$': value = occurrence(left, right) == 1; break;
    case '%': value = occurrence(left, right) > 0; break;
    default: fail_statement(m, "Invalid string comparison operator");
  }
  return value != invert;
}

bool counter_term(Machine& m) {
  int k = parse_counter_ref(m);
  bool invert = invert_mark(m);
  uint8_t op = m.next();
  int right = parse_counter_or_quoted_number(m);
  if (!is_counter_comparison(op)) fail_statement(m, "Invalid counter comparison operator");
  return compare_counters(op, m.counter_at(k), m.counter_at(right)) != invert;
}

}  // namespace

// IfBlank: [^]f {&|[^]f} , action
void cmd_if_blank(Machine& m) { evaluate_and_act(m, blank_term); }

// IfString: [(P)]f[^]op ("text | g) {&| term} , action
void cmd_if_string(Machine& m) { evaluate_and_act(m, string_term); }

// IfCounter: k[^]op ("number | j) {&| term} , action
void cmd_if_counter(Machine& m) { evaluate_and_act(m, counter_term); }

}  // namespace hewcut
