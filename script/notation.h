// The script notation: one statement per line, turned into p-code.
//
//   # a comment line; blank lines are ignored
//   [+] [LABELS:] COMMAND [ARGUMENTS]
//
// '+' in the first column marks a statement added to the original script (a mend); LABELS are
// decimal label numbers separated by ','; COMMAND is a command name (Print) or an opcode in
// two hex digits (AF); ARGUMENTS run to the end of the line, trailing blanks trimmed:
//   {HH}                    the byte with hex value HH (outside quoted texts)
//   @N                      '@' and the byte N (a label reference, 0..255)
//   "text\0                 a quoted text: '"', the text's bytes and its NUL
//   inside a quoted text    \n \r \a \\ \xHH for LF, CR, BEL, backslash and any byte
// An added statement may carry a label that an original statement carries too: in the full
// image the label names the added statement, in the original image the original one.
// Every statement is stored as opcode, argument bytes, ']' and NUL.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hewcut {

struct EncodedScript {
  std::vector<uint8_t> code;                 // the statements, one after another
  std::array<int32_t, 256> label_offsets{};  // -20 when undefined
  std::vector<uint32_t> statement_offsets;   // offset of each encoded statement's opcode byte
  std::vector<int> statement_lines;          // source line of each encoded statement
  struct LabelReference {
    int line;   // source line of the statement
    int label;  // the N of its @N
  };
  std::vector<LabelReference> label_references;  // every @N, in source order
};

struct EncodeOptions {
  bool include_added = true;  // false: leave out the statements marked with '+'
};

// Encodes a script. On malformed notation returns false with *error = "line N: what is wrong".
bool encode_script(std::string_view source, const EncodeOptions& options, EncodedScript* out, std::string* error);

}  // namespace hewcut
