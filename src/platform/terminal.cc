// The host-independent part of the terminal: the keys of a terminal's escape sequences and
// the control sequences that move the cursor and clear the screen.
#include <string>

#include "platform/terminal.h"

namespace hewcut::platform {

namespace {

struct SequenceKey {
  const char* bytes;  // after the escape character
  uint8_t scan;
};

// The sequences terminals send for the keys that the PC keyboard reports as extended keys.
constexpr SequenceKey kSequences[] = {
    {"[A", 0x48},   {"[B", 0x50},   {"[C", 0x4D},   {"[D", 0x4B},   {"[H", 0x47},   {"[F", 0x4F},
    {"OA", 0x48},   {"OB", 0x50},   {"OC", 0x4D},   {"OD", 0x4B},   {"OH", 0x47},   {"OF", 0x4F},
    {"[1~", 0x47},  {"[2~", 0x52},  {"[3~", 0x53},  {"[4~", 0x4F},  {"[5~", 0x49},  {"[6~", 0x51},
    {"[7~", 0x47},  {"[8~", 0x4F},  {"OP", 0x3B},   {"OQ", 0x3C},   {"OR", 0x3D},   {"OS", 0x3E},
    {"[11~", 0x3B}, {"[12~", 0x3C}, {"[13~", 0x3D}, {"[14~", 0x3E}, {"[15~", 0x3F}, {"[17~", 0x40},
    {"[18~", 0x41}, {"[19~", 0x42}, {"[20~", 0x43}, {"[21~", 0x44}, {"[23~", 0x85}, {"[24~", 0x86},
    {"[[A", 0x3B},  {"[[B", 0x3C},  {"[[C", 0x3D},  {"[[D", 0x3E},  {"[[E", 0x3F},
};

}  // namespace

bool key_sequence_complete(const std::string& s) {
  if (s.size() < 2) return false;
  char last = s.back();
  if (s.size() == 2 && (last == '[' || last == 'O')) return false;
  if (s.size() == 3 && s[1] == '[' && last == '[') return false;
  return last == '~' || (last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z');
}

Key decode_key(const std::string& bytes) {
  Key key;
  if (bytes.empty()) return key;
  uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (bytes.size() == 1) {
    // Enter arrives as a line feed or a carriage return; the PC keyboard gives CR. The
    // erase key sends DEL here and backspace on the PC keyboard.
    if (first == '\n' || first == '\r') first = 0x0D;
    if (first == 0x7F) first = 0x08;
    key.code = first;
    if (first == 0) key.scan = 0x03;  // Ctrl-@, an extended key on the PC keyboard
    return key;
  }
  std::string rest = bytes.substr(1);
  // Modified keys ("[1;5A", "[3;2~") report the key without its modifier.
  size_t semicolon = rest.find(';');
  if (semicolon != std::string::npos) {
    rest = rest.substr(0, semicolon) + rest.back();
    if (rest == "[1A" || rest == "[1B" || rest == "[1C" || rest == "[1D" || rest == "[1H" || rest == "[1F" ||
        rest == "[1P" || rest == "[1Q" || rest == "[1R" || rest == "[1S") {
      rest = (rest[2] >= 'P' ? "O" : "[") + rest.substr(2);
    }
  }
  for (const SequenceKey& s : kSequences) {
    if (rest == s.bytes) {
      key.scan = s.scan;
      return key;
    }
  }
  key.code = 0x1B;
  return key;
}

std::string cursor_sequence(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

std::string clear_screen_sequence() { return "\x1b[H\x1b[2J"; }

}  // namespace hewcut::platform
