// The commands that place a text in its field: the pad character, padding on the left, on the
// right or on both sides up to the capacity, and the removal of blanks and white space.

#include <cstdint>
#include <cstring>

#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "registers/fields.h"
#include "registers/text_operands.h"

namespace hewcut {

namespace {

// Where the padding commands put a text in its field: PadLeft moves it to the right, PadRight
// leaves it at the left, Center puts it in the middle.
enum class Justify { kRight, kLeft, kCenter };

// Fills the field up to its capacity with pad_char around its text, placed as `how` says;
// Center puts an odd fill byte on the right. A text that fills its field stays as it is.
void pad_text(Machine& m, int index, Justify how) {
  uint8_t* data = field_data(m, index);
  size_t length = field_length(m, index);
  size_t capacity = field_capacity(m, index);
  if (length >= capacity) return;
  size_t fill = capacity - length;
  size_t left = how == Justify::kRight ? fill : how == Justify::kCenter ? fill / 2 : 0;
  std::memmove(data + left, data, length);
  std::memset(data, m.pad_char, left);
  std::memset(data + left + length, m.pad_char, fill - left);
  data[capacity] = 0;
}

}  // namespace

// SetPadChar: one raw byte — becomes the fill character of the justification commands.
void cmd_set_pad_char(Machine& m) {
  m.pad_char = m.peek();
  skip_past_nul(m);
}

// PadLeft: f{,f} — right-justifies each text to its field's capacity with pad_char.
void cmd_pad_left(Machine& m) {
  for_each_listed_field(m, [&](int f) { pad_text(m, f, Justify::kRight); });
}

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

}  // namespace hewcut
