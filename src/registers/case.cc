// The commands that change the case of letters: Uppercase, and TitleCase by words with the
// separator sets that AddKeptSeparators and AddDroppedSeparators fill.

#include <array>
#include <cstdint>

#include "interp/machine.h"
#include "interp/operands.h"
#include "registers/fields.h"
#include "registers/text_operands.h"

namespace hewcut {

// Uppercase: f{,f} — a to z only; every other byte stays.
void cmd_uppercase(Machine& m) {
  for_each_listed_field(m, [&](int f) {
    uint8_t* data = field_data(m, f);
    for (size_t i = 0, n = field_length(m, f); i < n; ++i) {
      if (data[i] >= 'a' && data[i] <= 'z') data[i] = static_cast<uint8_t>(data[i] - ('a' - 'A'));
    }
  });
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

}  // namespace hewcut
