// A statement's grammar, read from the form column of the command list (opcodes.h): the
// form of each command is parsed once into a small grammar, and walk_statement reads a
// statement's argument bytes by it. The lister and the decoded statements find where a
// statement's operands are and where they end here, so that the grammar is written in one
// place: the form text.
//
// The notation of the forms:
//   f g t       a field reference     ('#' levels and a decimal number)
//   k j r       a counter reference   (the same bytes)
//   n p s       a number operand      (the same bytes)
//   "word       a quoted text: '"', its bytes and its NUL; "number is a quoted number
//   number      the text up to the statement's NUL, read as a signed decimal number
//   b           any one byte          L   a label byte         op   an operator byte
//   action      '@' and a label byte, or an embedded command with its own arguments
//   item        "text|[(n[,n])]f      (the printing and writing commands' items)
//   &|          one byte, '&' or '|'
//   , = ( ) ^ @ # 7 8   the byte itself
//   [x] x is optional, {x} repeats, x|y is either; '..' in {..} is the part before the braces.
// '|' takes the element before it and what follows up to the next ',', '=', '{' or the end of
// its part. Blanks are for reading only.
//
// Which way a statement goes is decided by its next byte, as the handlers decide: an optional
// or repeated part that begins with a byte of the form's own (other than ',') is there when
// that byte is; any other part (a ',' part, a name, an item) is there unless the statement
// ends there (']', or ')' inside parentheses). Of two alternatives the one whose first byte
// is the next byte is taken, else the one that begins with no particular byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hewcut {

// What a run of argument bytes is.
enum class Element : uint8_t {
  kField,         // a field reference
  kCounter,       // a counter reference
  kNumber,        // a number operand
  kText,          // a quoted text, from its '"' to its NUL included
  kQuotedNumber,  // a quoted number, the same bytes
  kRest,          // the text up to the statement's NUL (not included), or the walk's limit
  kByte,          // one raw byte
  kLabel,         // a label byte
  kOperator,      // an operator byte
  kMark,          // one byte of the form's own: `mark` is the byte the form names
  kCommand,       // the opcode of an embedded command; its arguments follow
};

struct ShapeElement {
  Element kind;
  char mark;  // for kMark: the form's byte (',' '=' '(' ')' '^' '@' '#' '&' ...)
  size_t begin;
  size_t end;
};

struct ShapeWalk {
  std::vector<ShapeElement> elements;
  size_t end = 0;         // just past the last element
  bool complete = false;  // the whole form was read (not cut short by the end or a mismatch)
};

// Reads the arguments of the statement whose opcode is code[opcode_at], and of the embedded
// commands of its actions, up to `limit`. With find_end, the arguments also end where the
// bytes ']' NUL stand in place of an element (the statement's end as the encoder writes it).
// Bytes that are not what the form wants there end the walk before them (not complete): a
// byte other than the one the form names (also a separator that the handler steps over
// untested), a quoted text whose NUL is not before the limit, a byte other than '"' where a
// text must be. At most max_elements are kept; the walk
// ends when they are.
void walk_statement(std::span<const uint8_t> code, size_t opcode_at, size_t limit, bool find_end, ShapeWalk* walk,
                    size_t max_elements = static_cast<size_t>(-1));

// Whether the form of every command parses; *error names the first that does not.
bool forms_parse(std::string* error);

// How the elements are spelt in example statements: each kind's bytes, and the ways an action
// may be written ('@' and a label byte, an embedded command with its arguments).
struct ExampleBytes {
  std::string field;
  std::string counter;
  std::string number;
  std::string text;           // '"', bytes and the NUL
  std::string quoted_number;  // the same
  std::string rest;
  std::string byte;
  std::string label;
  std::string op;
  std::vector<std::string> actions;
};

// The argument bytes (without ']' and NUL) of statements the form of `opcode` allows, each
// once: the shortest (every optional part absent, every repeated part not repeated, the first
// of each alternative); from it, each optional part present, each repeated part once and
// twice, each other alternative and action, one at a time, and the same again inside each of
// those; and the longest (every part present, repeated twice, the last alternative).
std::vector<std::string> form_examples(uint8_t opcode, const ExampleBytes& bytes);

}  // namespace hewcut
