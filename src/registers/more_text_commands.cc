// The further field commands: justification to the right and to the centre, blank removal,
// the first non-blank position, word-wise case with its separator sets, and the branch on a
// field's first character.

#include <cstdint>
#include <cstring>

#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "registers/fields.h"
#include "registers/text_operands.h"

namespace hewcut {

namespace {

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

}  // namespace

// PadRight: f{,f} — fills each field on the right with pad_char up to its capacity.
void cmd_pad_right(Machine& m) {
  for_each_listed_field(m, [&](int f) { pad_text(m, f, Justify::kLeft); });
}

// Center: f{,f} — centres each text in its capacity; an odd fill byte goes to the right.
void cmd_center(Machine& m) {
  for_each_listed_field(m, [&](int f) { pad_text(m, f, Justify::kCenter); });
}

// TrimLeft: f{,f} — removes leading white space.
void cmd_trim_left(Machine& m) {
  for_each_listed_field(m, [&](int f) {
    uint8_t* data = field_data(m, f);
    size_t length = field_length(m, f);
    size_t first = 0;
    while (first < length && is_white_space(data[first])) ++first;
    std::memmove(data, data + first, length - first);
    data[length - first] = 0;
  });
}

namespace {

// Ends the text after its last byte that is not a blank (other white space stays).
size_t trim_trailing_blanks(uint8_t* data, size_t length) {
  while (length > 0 && data[length - 1] == ' ') --length;
  data[length] = 0;
  return length;
}

}  // namespace

// TrimRight: f{,f} — removes trailing blanks.
void cmd_trim_right(Machine& m) {
  for_each_listed_field(m, [&](int f) { trim_trailing_blanks(field_data(m, f), field_length(m, f)); });
}

// Squeeze: f{,f} — removes trailing blanks and leading white space, and shortens every run
// of blanks inside to one blank.
void cmd_squeeze(Machine& m) {
  for_each_listed_field(m, [&](int f) {
    uint8_t* data = field_data(m, f);
    size_t length = trim_trailing_blanks(data, field_length(m, f));
    size_t read = 0;
    while (read < length && is_white_space(data[read])) ++read;
    size_t write = 0;
    for (; read < length; ++read) {
      uint8_t b = data[read];
      if (b == ' ' && write > 0 && data[write - 1] == ' ') continue;
      data[write++] = b;
    }
    data[write] = 0;
  });
}

// FindNonBlank: [(s)]f,k — k := position of the first byte at or after s that is not white
// space, counted from the start of f; 0 when there is none.
void cmd_find_non_blank(Machine& m) {
  int start = optional_position(m);
  int f = parse_field_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int k = parse_counter_ref(m);
  std::string_view text = field_text(m, f);
  int32_t result = 0;
  // A start below 1 or past the terminator names no text: the result is 0.
  if (start >= 1) {
    for (size_t i = static_cast<size_t>(start - 1); i < text.size(); ++i) {
      if (!is_white_space(static_cast<uint8_t>(text[i]))) {
        result = static_cast<int32_t>(i + 1);
        break;
      }
    }
  }
  m.counter_at(k) = result;
  skip_past_nul(m);
}

// TitleCase: f{,f} — lower-cases A to Z in each word except the word's first byte; kept
// separators stay in the text and start a word, dropped separators are removed and start one.
void cmd_title_case(Machine& m) {
  for_each_listed_field(m, [&](int f) {
    uint8_t* data = field_data(m, f);
    size_t length = field_length(m, f);
    size_t write = 0;
    bool word_start = true;
    for (size_t read = 0; read < length; ++read) {
      uint8_t b = data[read];
      if (m.kept_separators[b]) {
        data[write++] = b;
        word_start = true;
      } else if (m.dropped_separators[b]) {
        word_start = true;
      } else if (word_start) {
        data[write++] = b;
        word_start = false;
      } else {
        data[write++] = (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + ('a' - 'A')) : b;
      }
    }
    data[write] = 0;
  });
}

// AddKeptSeparators / AddDroppedSeparators: b{,b} — one handler; the opcode picks the set.
// An empty list adds nothing.
void cmd_add_separators(Machine& m) {
  std::array<bool, 256>& set = m.opcode_is(Op::AddKeptSeparators) ? m.kept_separators : m.dropped_separators;
  for_each_listed_byte(m, [&](uint8_t b) { set[b] = true; });
}

// SetChoices: b{,b} — the choice list becomes the listed bytes in order. An empty list
// leaves no choice. The list holds at most 255 choices (and its zero end); a longer list
// is refused rather than cut, since the choices dropped would silently never match.
void cmd_set_choices(Machine& m) {
  std::array<uint8_t, 256> choices{};
  size_t count = 0;
  bool too_many = false;
  for_each_listed_byte(m, [&](uint8_t b) {
    if (count == choices.size() - 1) {
      too_many = true;
    } else {
      choices[count++] = b;
    }
  });
  if (too_many) fail_statement(m, "Too many choices");
  m.choice_list = choices;
}

// BranchOnChoice: f, then '@' and a label byte per choice — jumps to the label paired with
// the first choice equal to f's first byte; continues after the statement when none is.
// The markers are found by scanning forward from the byte after the field reference; a label
// byte is never taken for a marker, whatever its value, but a label byte 0 is also the end of
// the statement's text, so no marker after it is looked for. A choice that has no marker of
// its own (fewer markers than choices) cannot branch: the scan stops at the statement's NUL,
// never beyond it, and execution continues with the next statement.
void cmd_branch_on_choice(Machine& m) {
  int f = parse_field_ref(m);
  uint8_t x = field_data(m, f)[0];  // 0 for an empty text, which no choice equals
  for (size_t i = 0; i < m.choice_list.size() && m.choice_list[i] != 0; ++i) {
    while (m.peek() != '@' && m.peek() != 0) m.advance();
    if (m.peek() == 0) break;
    m.advance();  // the '@'
    if (m.choice_list[i] == x) {
      transfer_to_label(m);
      return;
    }
    if (m.peek() != 0) m.advance();  // the label byte
  }
  // No branch: the statement ends at its first NUL, whatever label bytes come before it.
  skip_past_nul(m);
}

}  // namespace hewcut
