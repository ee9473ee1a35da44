// Operand forms shared by the field-editing commands: lists of fields and of bytes, optional
// positions and windows in front of a field, and the white-space test.
#pragma once

#include <cstdint>
#include <string_view>

#include "interp/machine.h"
#include "interp/operands.h"

namespace hewcut {

inline constexpr char kNeedCommaBetweenFields[] = "Need comma between fields";

// Space, tab, LF, VT, FF and CR.
inline bool is_white_space(uint8_t b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// An optional position (p) in front of a field: '(', a number operand, one byte stepped over
// untested. `absent` when there is none.
inline int optional_position(Machine& m, int absent = 1) {
  if (m.peek() != '(') return absent;
  m.advance();
  int p = parse_number_operand(m);
  m.advance();  // the ')'
  return p;
}

// An optional window (s,n) in front of a source; s = 1 and n = 32767 when absent.
struct Window {
  int start = 1;
  int count = 32767;
};
inline Window optional_window(Machine& m) {
  Window w;
  if (m.peek() != '(') return w;
  m.advance();
  w.start = parse_number_operand(m);
  m.advance();  // the ','
  w.count = parse_number_operand(m);
  m.advance();  // the ')'
  return w;
}

// The piece of `text` that starts at position `start` (counted from 1). A start below 1 or
// beyond the terminator (past length + 1) names no text: the piece is empty (and still points
// into the text), so nothing outside the field is ever read.
inline std::string_view piece_from(std::string_view text, int start) {
  if (start < 1 || static_cast<size_t>(start - 1) > text.size()) return text.substr(text.size());
  return text.substr(static_cast<size_t>(start - 1));
}

// f{,f}: calls `act` with the index of each listed field in order; every reference is
// followed by one byte (',' or the final ']') that is stepped over untested. Leaves the
// position past the statement's NUL.
template <typename Act>
void for_each_listed_field(Machine& m, Act act) {
  for (;;) {
    act(parse_field_ref(m));
    if (m.peek() == 0) break;  // a statement that lacks its ']'
    m.advance();               // the separator
    if (m.peek() == 0) break;
  }
  m.advance();  // the NUL
}

// The bytes of a b{,b} list: each item is one raw byte followed by one separator byte. The
// list ends at the statement's NUL; a ']' directly before that NUL is the statement's own
// end mark, not an item, so an empty list (only "]") lists nothing. Leaves the position past
// the NUL and never reads beyond it.
template <typename Take>
void for_each_listed_byte(Machine& m, Take take) {
  while (m.peek() != 0) {
    if (m.peek() == ']' && m.peek_at(m.position + 1) == 0) break;
    take(m.next());
    if (m.peek() == 0) break;  // an item without its separator
    m.advance();               // the separator
  }
  m.advance();  // the NUL
}

}  // namespace hewcut
