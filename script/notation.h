// The script notation: one statement per line, turned into p-code.
//
//   # a comment line; blank lines are ignored
//   [+] [[OFFSET]] [LABELS:] COMMAND [ARGUMENTS]
//
// '+' in the first column marks a statement added to the original script (a mend); OFFSET in
// brackets, as a listing writes it, is checked against where the statement lands; LABELS are
// decimal label numbers separated by ','; COMMAND is a command name (Print) or an opcode in
// two hex digits (AF); ARGUMENTS run to the end of the line, trailing blanks trimmed:
//   {HH}                    the byte with hex value HH (outside quoted texts)
//   {Name}                  the opcode byte of the command Name: {Increment} is {9C}
//   @N                      '@' and the byte N (a label reference, 0..255)
//   "text\0                 a quoted text: '"', the text's bytes and its NUL
//   inside a quoted text    \n \r \a \\ \xHH for LF, CR, BEL, backslash and any byte
// An added statement may carry a label that an original statement carries too: in the full
// image the label names the added statement, in the original image the original one.
// Every statement is stored as opcode, argument bytes, ']' and NUL.
#pragma once

#include <array>
#include <cstddef>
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

// One line of a script, read but not encoded.
struct StatementLine {
  bool statement = false;       // false: a blank or comment line
  bool added = false;           // marked with '+'
  long stated_offset = -1;      // the [OFFSET] of a listing, -1 when none
  std::vector<int> labels;      // the labels it defines
  uint8_t opcode = 0;
  std::string_view arguments;   // the argument notation, a view into the line
  size_t arguments_column = 0;  // where the arguments begin in the line
};

// Reads one line (without its line feed). On malformed notation returns false with *error
// saying what is wrong (without the line number).
bool read_statement_line(std::string_view line, StatementLine* out, std::string* error);

// A {HH} or {Name} written in the arguments: where it stands and which byte it became.
struct BraceByte {
  size_t column;  // of the '{', counted in the argument text
  size_t length;  // up to and with the '}'
  size_t offset;  // of its byte in the code
};

// Appends the bytes of an argument notation to *code. Reports the label numbers of its @N
// references and, when braces is not null, every {..} byte. On malformed notation returns
// false with *error saying what is wrong.
bool encode_arguments(std::string_view text, std::vector<uint8_t>* code, std::vector<int>* labels,
                      std::vector<BraceByte>* braces, std::string* error);

}  // namespace hewcut
