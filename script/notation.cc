/*
 * Turns script notation into p-code bytes and a table of label offsets. encode_script goes through
 * the source line by line: read_statement_line splits a line into labels, opcode and argument
 * text, and ArgumentEncoder appends the bytes of the arguments to the code. A statement's offset
 * is the size of the code so far, so it has to be taken before the opcode is appended. Errors come
 * up as plain messages, and encode_script puts the line number in front. Output already appended
 * is not taken back on failure.
 */
#include "notation.h"

#include <cctype>

#include "interp/hex.h"
#include "interp/machine.h"
#include "interp/opcodes.h"

namespace hewcut {

namespace {

// Needs two characters from `at` on and leaves *byte alone when it fails. Either case of digit is
// left to hex_digit_value; 9C gives 9 * 16 + 12 = 156.
bool two_hex(std::string_view text, size_t at, uint8_t* byte) {
  if (at + 2 > text.size()) return false;
  int hi = hex_digit_value(text[at]);
  int lo = hex_digit_value(text[at + 1]);
  if (hi < 0 || lo < 0) return false;
  *byte = static_cast<uint8_t>(hi * 16 + lo);
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The command whose name matches without regard to case, for the message about an unknown one.
const char* name_ignoring_case(std::string_view name) {
  for (int op = 0; op < 256; ++op) {
    const char* known = name_for_opcode(static_cast<unsigned char>(op));
    // Opcodes without a command have no name and are passed over. Equal lengths are required
    // first, which keeps known[k] within the name in the loop below.
    if (known == nullptr || std::string_view(known).size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) {
      same = std::tolower(static_cast<unsigned char>(known[k])) == std::tolower(static_cast<unsigned char>(name[k]));
    }
    if (same) return known;
  }
  return nullptr;
}

// The message for a command name that is not in the list, with the name it was meant to be
// when only the case differs.
std::string unknown_command(std::string_view name, std::string_view written) {
  // For {increment} the message ends with the proper spelling, Increment; for a name that matches
  // nothing it stops after the name as written.
  const char* near = name_ignoring_case(name);
  return "unknown command " + std::string(written) +
         (near != nullptr ? std::string(" (names are case-sensitive: ") + near + ")" : std::string());
}

// Hex digits pass as well, so {9C} and {Increment} are scanned by the same loop and told apart
// afterwards. The cast matters because isalnum is undefined for negative values.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Appends to vectors that the caller owns and does not clear them, so the caller's opcode stays in
// front of the arguments. `braces` may be null when the positions are not wanted; the other
// pointers are used without a check.
class ArgumentEncoder {
 public:
  ArgumentEncoder(std::vector<uint8_t>* code, std::vector<int>* labels, std::vector<BraceByte>* braces,
                  std::string* error)
      : code_(code), labels_(labels), braces_(braces), error_(error) {}

  // Decodes the argument notation of one statement and appends its bytes.
  bool arguments(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      if (c == '{') {
        if (!brace(text, &i)) return false;
      } else if (c == '@') {
        size_t j = i + 1;
        int number = 0;
        // Takes as many digits as follow, so a data byte that is a digit must be written in braces
        // after a label. The limit is tested at each digit, so the number never passes 2559 and
        // cannot overflow.
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
          number = number * 10 + (text[j] - '0');
          if (number > 255) return fail("label number above 255");
          ++j;
        }
        if (j == i + 1) return fail("'@' without a label number");
        // A label reference is two bytes, '@' and the number itself: @17 becomes 40 11 in hex. The
        // number is also reported, so that the caller can tell references from data.
        put('@');
        put(static_cast<uint8_t>(number));
        labels_->push_back(number);
        i = j;
      } else if (c == '"') {
        // The opening quote is part of the code. There is no closing quote: the text ends with the
        // NUL that \0 writes.
        put('"');
        if (!quoted(text, i + 1, &i)) return false;
      } else {
        // Any other character stands for itself, blanks and ']' included.
        put(static_cast<uint8_t>(c));
        ++i;
      }
    }
    return true;
  }

 private:
  bool fail(const std::string& what) {
    *error_ = what;
    return false;
  }

  // {HH} or {Name} at *at; leaves *at just past the '}'.
  bool brace(std::string_view text, size_t* at) {
    const size_t i = *at;
    size_t close = i + 1;
    while (close < text.size() && is_name_char(text[close])) ++close;
    // Catches a brace that is not closed, one with a character that is neither letter nor digit,
    // and an empty one. substr cuts the length at the end of the text, so the message can quote an
    // unclosed brace.
    if (close >= text.size() || text[close] != '}' || close == i + 1) {
      return fail("bad {HH} byte or {Name} command: " + std::string(text.substr(i, close + 1 - i)));
    }
    const std::string_view inside = text.substr(i + 1, close - i - 1);
    uint8_t byte;
    // Hex is tried first, so two hex digits are a byte even if a command had such a name.
    if (inside.size() == 2 && two_hex(inside, 0, &byte)) {
      // two hex digits are a byte, as they are in the command column
    } else {
      const int opcode = opcode_for_name(inside.data(), static_cast<unsigned>(inside.size()));
      if (opcode < 0) return fail(unknown_command(inside, text.substr(i, close + 1 - i)));
      byte = static_cast<uint8_t>(opcode);
    }
    // Recorded before the byte is appended, so the code size is the offset the byte is about to
    // get. For {9C} at position 3 of the arguments the entry holds 3, the length 4 and that
    // offset.
    if (braces_ != nullptr) braces_->push_back({i, close + 1 - i, code_->size()});
    put(byte);
    *at = close + 1;
    return true;
  }

  // A quoted text from `at` to its "\0"; leaves *end just past it.
  bool quoted(std::string_view text, size_t at, size_t* end) {
    size_t i = at;
    while (i < text.size()) {
      char c = text[i];
      // Inside a text only the backslash is special: '{', '@' and '"' are copied as they are, so
      // {9C} here gives four bytes.
      if (c != '\\') {
        put(static_cast<uint8_t>(c));
        ++i;
        continue;
      }
      // A backslash as the last character cannot start an escape; leaving the loop reports the
      // text as unended.
      if (i + 1 >= text.size()) break;
      char e = text[i + 1];
      uint8_t byte;
      switch (e) {
        case '0': put(0); *end = i + 2; return true;
        case 'n': put('\n'); i += 2; break;
        case 'r': put('\r'); i += 2; break;
        case 'a': put(0x07); i += 2; break;
        case '\\': put('\\'); i += 2; break;
        case 'x':
          if (!two_hex(text, i + 2, &byte)) return fail("bad \\xHH escape in a quoted text");
          // A zero byte would end the text early for whoever reads the code, so it can be written
          // only as \0, which ends it here too.
          if (byte == 0) return fail("\\x00 in a quoted text (a quoted text ends at its NUL: write \\0)");
          put(byte);
          i += 4;
          break;
        default: return fail(std::string("unknown escape \\") + e + " in a quoted text");
      }
    }
    return fail("quoted text without its ending \\0");
  }

  void put(uint8_t b) { code_->push_back(b); }

  std::vector<uint8_t>* code_;
  std::vector<int>* labels_;
  std::vector<BraceByte>* braces_;
  std::string* error_;
};

}  // namespace

// Returns true with `statement` unset for a blank or comment line, so callers must test that flag.
// `arguments` is a view into `line` and lives no longer than the text behind it.
bool read_statement_line(std::string_view line, StatementLine* out, std::string* error) {
  *out = StatementLine();
  auto fail = [&](const std::string& message) {
    *error = message;
    return false;
  };
  while (!line.empty() && (is_blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);

  size_t i = 0;
  if (i < line.size() && line[i] == '+') {
    out->added = true;
    ++i;
  }
  while (i < line.size() && is_blank(line[i])) ++i;
  if (i == line.size()) {
    if (out->added) return fail("'+' without a statement");
    return true;
  }
  // After a '+' a '#' is no comment; it falls through to the command check and fails there.
  if (line[i] == '#' && !out->added) return true;

  // The offset column of a listing: [digits].
  if (line[i] == '[') {
    size_t j = i + 1;
    while (j < line.size() && is_blank(line[j])) ++j;
    long offset = 0;
    size_t digits = 0;
    while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) {
      // Nine digits at most keep the value below one billion, which fits even a 32-bit long.
      if (++digits > 9) return fail("offset too large");
      offset = offset * 10 + (line[j++] - '0');
    }
    if (digits == 0 || j >= line.size() || line[j] != ']') return fail("bad [OFFSET]: an offset in decimal expected");
    out->stated_offset = offset;
    i = j + 1;
    while (i < line.size() && is_blank(line[i])) ++i;
  }

  // Labels: digits separated by ',' and ended by ':'.
  size_t j = i;
  while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == ',')) ++j;
  // Digits count as labels only when a ':' ends them. Otherwise i stays where it was, so an opcode
  // in hex that starts with a digit, such as 9C, is still read as the command.
  if (j > i && j < line.size() && line[j] == ':') {
    int number = -1;
    // The loop includes the ':' at j, which closes the last number just as a ',' closes the
    // others: 5,6: stores 5 at the comma and 6 at the colon. A number of -1 means no digit yet, so
    // ,5: and 5,,6: are refused.
    for (size_t k = i; k <= j; ++k) {
      if (k < j && std::isdigit(static_cast<unsigned char>(line[k]))) {
        number = (number < 0 ? 0 : number * 10) + (line[k] - '0');
        if (number > 255) return fail("label number above 255");
      } else {
        if (number < 0) return fail("empty label number");
        out->labels.push_back(number);
        number = -1;
      }
    }
    i = j + 1;
    while (i < line.size() && is_blank(line[i])) ++i;
  }

  // The command: a name or two hex digits.
  size_t name_end = i;
  while (name_end < line.size() && is_name_char(line[name_end])) ++name_end;
  std::string_view command = line.substr(i, name_end - i);
  if (command.empty()) {
    return fail("a command name or two hex digits expected, found '" + std::string(line.substr(i, 12)) + "'");
  }
  uint8_t byte;
  if (command.size() == 2 && two_hex(command, 0, &byte)) {
    out->opcode = byte;
  } else {
    int opcode = opcode_for_name(command.data(), static_cast<unsigned>(command.size()));
    if (opcode < 0) return fail(unknown_command(command, command));
    out->opcode = static_cast<uint8_t>(opcode);
  }
  // Without this check, arguments run together with the command, as in Print"a\0, would be
  // accepted.
  if (name_end < line.size() && !is_blank(line[name_end])) {
    return fail("no blank between the command " + std::string(command) + " and '" +
                std::string(line.substr(name_end, 12)) + "'");
  }
  i = name_end;
  while (i < line.size() && is_blank(line[i])) ++i;
  out->statement = true;
  out->arguments = line.substr(i);
  // Adding this to a position within the arguments gives the position within the line.
  out->arguments_column = i;
  return true;
}

bool encode_arguments(std::string_view text, std::vector<uint8_t>* code, std::vector<int>* labels,
                      std::vector<BraceByte>* braces, std::string* error) {
  return ArgumentEncoder(code, labels, braces, error).arguments(text);
}

// On failure *out keeps the statements encoded so far, while its label offsets are still all
// undefined, because they are filled in after the last line.
bool encode_script(std::string_view source, const EncodeOptions& options, EncodedScript* out, std::string* error) {
  *out = EncodedScript();
  out->label_offsets.fill(kUndefinedLabelOffset);
  std::array<int32_t, 256> original_labels;
  std::array<int32_t, 256> added_labels;
  original_labels.fill(kUndefinedLabelOffset);
  added_labels.fill(kUndefinedLabelOffset);
  std::string what;
  int line_number = 0;
  auto fail = [&](const std::string& message) {
    *error = "line " + std::to_string(line_number) + ": " + message;
    return false;
  };
  StatementLine line;
  std::vector<int> references;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    // The last line may lack its newline; a source that ends with one gives no extra empty line.
    if (end == std::string_view::npos) end = source.size();
    const std::string_view text = source.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!read_statement_line(text, &line, &what)) return fail(what);
    // Added statements that are left out have still been split by read_statement_line, so a bad
    // label or command in them fails either way; their labels are not defined and their arguments
    // not decoded.
    if (!line.statement || (line.added && !options.include_added)) continue;

    const uint32_t offset = static_cast<uint32_t>(out->code.size());
    // A stated offset is a check and does not move the statement. A negative value means that none
    // was stated.
    if (line.stated_offset >= 0 && line.stated_offset != static_cast<long>(offset)) {
      return fail("the statement lands at offset " + std::to_string(offset) + ", not at the stated " +
                  std::to_string(line.stated_offset));
    }
    // An added statement may take over a label of the original script (so that a mend can
    // run before what the label led to): in the full image the label names the added
    // statement, in the original image the original one.
    auto& defined = line.added ? added_labels : original_labels;
    for (int label : line.labels) {
      // A label may stand once among the original statements and once among the added ones, but
      // not twice in the same table, not even on one line as 5,5:.
      if (defined[static_cast<size_t>(label)] != kUndefinedLabelOffset) {
        return fail("label " + std::to_string(label) + " defined twice");
      }
      defined[static_cast<size_t>(label)] = static_cast<int32_t>(offset);
    }
    out->code.push_back(line.opcode);
    references.clear();
    if (!encode_arguments(line.arguments, &out->code, &references, nullptr, &what)) return fail(what);
    // References are collected with their lines and not compared with the definitions, so a jump
    // to an undefined label still encodes.
    for (int label : references) out->label_references.push_back({line_number, label});
    // Each statement ends with these two bytes, so one without arguments takes three: after a Stop
    // at 0 the next statement lands at 3.
    out->code.push_back(']');
    out->code.push_back(0);
    out->statement_offsets.push_back(offset);
    out->statement_lines.push_back(line_number);
  }
  // With label 5 at 40 among the original statements and at 30 among the added ones, the result is
  // 30; a label in neither table stays undefined.
  for (size_t label = 0; label < out->label_offsets.size(); ++label) {
    out->label_offsets[label] =
        added_labels[label] != kUndefinedLabelOffset ? added_labels[label] : original_labels[label];
  }
  return true;
}

}  // namespace hewcut
