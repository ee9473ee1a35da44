#include "listing.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

#include "interp/opcodes.h"
#include "interp/shape.h"
#include "notation.h"

namespace hewcut {

namespace {

// What a run of argument bytes is, for writing it back.
enum class Piece : uint8_t {
  kByte,     // one byte as it stands (a digit, a separator, a raw data byte)
  kText,     // a quoted text: '"', its bytes and its NUL
  kLabel,    // '@' and the label byte
  kCommand,  // the opcode byte of an embedded command
};

struct Token {
  Piece piece;
  size_t begin;
  size_t end;
};

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

// Reads the argument bytes of one statement into tokens: the statement's own arguments, and
// those of the embedded commands in its actions, by the grammar of their forms (the
// command list); what the grammar does not account for (bytes after the arguments it reads, or
// from where the bytes and the grammar part ways) as operands. The arguments run from `from` to
// `limit`; with find_end the limit is the end of the code and the arguments end where the
// bytes ']' NUL stand in place of an argument element (the statement's end as the encoder
// wrote it).
class ArgumentReader {
 public:
  ArgumentReader(std::span<const uint8_t> code, size_t from, size_t limit, bool find_end)
      : code_(code), at_(from), limit_(limit), find_end_(find_end) {}

  void statement(size_t opcode_at) {
    ShapeWalk walk;
    walk_statement(code_, opcode_at, limit_, find_end_, &walk);
    const std::vector<ShapeElement>& elements = walk.elements;
    for (size_t i = 0; i < elements.size(); ++i) {
      const ShapeElement& e = elements[i];
      switch (e.kind) {
        case Element::kText:
        case Element::kQuotedNumber: push(Piece::kText, e.end - e.begin); break;
        case Element::kCommand: push(Piece::kCommand, 1); break;
        case Element::kRest:
          // The text up to the NUL is read as the operands are.
          operands();
          return;
        case Element::kMark:
          // '@' and its label byte are one reference.
          if (e.mark == '@' && code_[at_] == '@' && i + 1 < elements.size() && elements[i + 1].kind == Element::kLabel &&
              label_fits()) {
            push(Piece::kLabel, 2);
            ++i;
            break;
          }
          [[fallthrough]];
        default:
          while (at_ < e.end) push(Piece::kByte, 1);
          break;
      }
    }
    operands();
  }

  size_t position() const { return at_; }
  const std::vector<Token>& tokens() const { return tokens_; }

 private:
  bool at_end() const {
    if (at_ >= limit_) return true;
    return find_end_ && ends_here(at_);
  }
  bool ends_here(size_t at) const { return code_[at] == ']' && at + 1 < code_.size() && code_[at + 1] == 0; }

  void push(Piece piece, size_t length) {
    tokens_.push_back({piece, at_, at_ + length});
    at_ += length;
  }

  // A quoted text when its NUL lies within the arguments, else the byte '"' alone.
  void quoted_or_byte() {
    for (size_t i = at_ + 1; i < limit_; ++i) {
      if (code_[i] == 0) {
        push(Piece::kText, i + 1 - at_);
        return;
      }
    }
    push(Piece::kByte, 1);
  }
  // '@' and a label byte, when the byte is there and does not begin the statement's end.
  bool label_fits() const { return at_ + 1 < limit_ && !(find_end_ && ends_here(at_ + 1)); }

  // Operands: everything up to the end, texts and label references recognised.
  void operands() {
    while (!at_end()) {
      const uint8_t b = code_[at_];
      if (b == '"') {
        quoted_or_byte();
      } else if (b == '@' && label_fits()) {
        push(Piece::kLabel, 2);
      } else {
        push(Piece::kByte, 1);
      }
    }
  }

  std::span<const uint8_t> code_;
  size_t at_;
  size_t limit_;
  bool find_end_;
  std::vector<Token> tokens_;
};

// Where the statement at `begin` ends as the encoder wrote it: just past its ']' and NUL, or
// npos when the code ends first.
size_t natural_end(std::span<const uint8_t> code, size_t begin) {
  ArgumentReader reader(code, begin + 1, code.size(), true);
  reader.statement(begin);
  const size_t at = reader.position();
  if (at + 1 < code.size() && code[at] == ']' && code[at + 1] == 0) return at + 2;
  return std::string::npos;
}

std::vector<Token> argument_tokens(std::span<const uint8_t> code, size_t begin, size_t end) {
  ArgumentReader reader(code, begin + 1, end - 2, false);
  reader.statement(begin);
  return reader.tokens();
}

std::string hex_byte(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "{%02X}", b);
  return text;
}

bool plain_character(uint8_t b) { return b >= 0x20 && b <= 0x7E && b != '{' && b != '"' && b != '@'; }

void write_text(std::span<const uint8_t> code, const Token& t, std::string* out) {
  *out += '"';
  for (size_t i = t.begin + 1; i + 1 < t.end; ++i) {
    const uint8_t b = code[i];
    switch (b) {
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case 0x07: *out += "\\a"; break;
      case '\\': *out += "\\\\"; break;
      default:
        if (b >= 0x20 && b <= 0x7E) {
          *out += static_cast<char>(b);
        } else {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02X", b);
          *out += escape;
        }
    }
  }
  *out += "\\0";
}

// The argument notation of the statement from `begin` to `end`.
std::string write_arguments(std::span<const uint8_t> code, size_t begin, size_t end) {
  const std::vector<Token> tokens = argument_tokens(code, begin, end);
  const size_t first = begin + 1;
  const size_t last = end - 3;
  std::string out;
  Piece previous = Piece::kByte;
  for (const Token& t : tokens) {
    const uint8_t b = code[t.begin];
    switch (t.piece) {
      case Piece::kByte: {
        // Blanks at either end of the arguments would be trimmed, a digit after @N would
        // join the label number.
        const bool trimmed = b == ' ' && (t.begin == first || t.begin == last);
        const bool joins_label = previous == Piece::kLabel && is_digit(b);
        out += plain_character(b) && !trimmed && !joins_label ? std::string(1, static_cast<char>(b)) : hex_byte(b);
        break;
      }
      case Piece::kText: write_text(code, t, &out); break;
      case Piece::kLabel: out += "@" + std::to_string(code[t.begin + 1]); break;
      case Piece::kCommand: {
        const char* name = name_for_opcode(b);
        out += name != nullptr ? "{" + std::string(name) + "}" : hex_byte(b);
        break;
      }
    }
    previous = t.piece;
  }
  return out;
}

std::string padded(std::string text, size_t width) {
  text.resize(text.size() < width ? width : text.size() + 1, ' ');
  return text;
}

}  // namespace

std::vector<size_t> embedded_command_offsets(std::span<const uint8_t> code, size_t begin, size_t end) {
  std::vector<size_t> offsets;
  if (end < begin + 3 || end > code.size()) return offsets;
  for (const Token& t : argument_tokens(code, begin, end)) {
    if (t.piece == Piece::kCommand) offsets.push_back(t.begin);
  }
  return offsets;
}

bool split_statements(std::span<const uint8_t> code, const std::array<int32_t, 256>& label_offsets,
                      std::vector<size_t>* starts, std::string* error) {
  const size_t n = code.size();
  std::vector<char> is_label(n, 0);
  for (size_t label = 0; label < label_offsets.size(); ++label) {
    const int32_t offset = label_offsets[label];
    if (offset < 0) continue;
    if (static_cast<size_t>(offset) >= n) {
      *error = "label " + std::to_string(label) + " stands at offset " + std::to_string(offset) + ", outside the code";
      return false;
    }
    is_label[static_cast<size_t>(offset)] = 1;
  }

  // The statements a listing can write: each from an opcode to a ']' NUL, at least three
  // bytes, with no label inside it. From the end backwards: reachable[p] when the code from p
  // splits into such statements, next_start[p] the first such end at or after p from which
  // the rest splits too.
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  std::vector<size_t> next_label(n + 1, n);
  for (size_t p = n, following = n; p-- > 0;) {
    next_label[p] = following;
    if (is_label[p]) following = p;
  }
  std::vector<char> reachable(n + 1, 0);
  std::vector<size_t> next_start(n + 2, kNone);
  auto ends_statement = [&](size_t p) { return p >= 3 && code[p - 2] == ']' && code[p - 1] == 0; };
  reachable[n] = 1;
  next_start[n] = ends_statement(n) ? n : kNone;
  for (size_t p = n; p-- > 0;) {
    const size_t end = p + 3 <= n ? next_start[p + 3] : kNone;
    reachable[p] = end != kNone && end <= next_label[p];
    next_start[p] = ends_statement(p) && reachable[p] ? p : next_start[p + 1];
  }
  if (!reachable[0]) {
    *error = ends_statement(n) ? "the code cannot be written as statements: a label stands inside one"
                               : "the code does not end with a whole statement (opcode, ']' and NUL)";
    return false;
  }
  starts->clear();
  for (size_t p = 0; p < n;) {
    starts->push_back(p);
    // The end the statement's own arguments give, unless that leaves the rest unwritable.
    size_t end = natural_end(code, p);
    if (end == std::string::npos || end > next_label[p] || !reachable[end]) end = next_start[p + 3];
    p = end;
  }
  return true;
}

bool list_code(std::span<const uint8_t> code, const std::array<int32_t, 256>& label_offsets, std::string* listing,
               std::string* error) {
  std::vector<size_t> starts;
  if (!split_statements(code, label_offsets, &starts, error)) return false;
  std::map<size_t, std::string> labels_at;  // "5," "14,15," ...
  size_t defined = 0;
  for (size_t label = 0; label < label_offsets.size(); ++label) {
    if (label_offsets[label] < 0) continue;
    labels_at[static_cast<size_t>(label_offsets[label])] += std::to_string(label) + ",";
    ++defined;
  }
  const size_t n = code.size();
  std::string out = "# " + std::to_string(n) + " bytes of code, " + std::to_string(defined) + " labels defined\n";
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t p = starts[k];
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : n;
    char offset[32];
    std::snprintf(offset, sizeof offset, "[%5zu] ", p);
    out += offset;
    auto labels = labels_at.find(p);
    std::string label_text;
    if (labels != labels_at.end()) {
      label_text = labels->second;
      label_text.back() = ':';
    }
    out += padded(label_text, 5);
    const char* name = name_for_opcode(code[p]);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", code[p]);
    const std::string command = name != nullptr ? name : hex;
    const std::string arguments = write_arguments(code, p, end);
    out += arguments.empty() ? command : padded(command, 17) + arguments;
    out += '\n';
  }
  *listing = std::move(out);
  return true;
}

bool name_embedded_commands(std::string_view source, std::string* converted, std::string* error) {
  std::string out;
  out.reserve(source.size() + source.size() / 8);
  StatementLine line;
  std::vector<uint8_t> bytes;
  std::vector<int> labels;
  std::vector<BraceByte> braces;
  std::string what;
  int line_number = 0;
  size_t start = 0;
  while (start < source.size()) {
    size_t stop = source.find('\n', start);
    const bool has_line_feed = stop != std::string_view::npos;
    if (!has_line_feed) stop = source.size();
    const std::string_view text = source.substr(start, stop - start);
    start = stop + 1;
    ++line_number;
    std::string rewritten(text);
    if (!read_statement_line(text, &line, &what)) {
      *error = "line " + std::to_string(line_number) + ": " + what;
      return false;
    }
    if (line.statement) {
      bytes.assign(1, line.opcode);
      labels.clear();
      braces.clear();
      if (!encode_arguments(line.arguments, &bytes, &labels, &braces, &what)) {
        *error = "line " + std::to_string(line_number) + ": " + what;
        return false;
      }
      bytes.push_back(']');
      bytes.push_back(0);
      const std::vector<size_t> embedded = embedded_command_offsets(bytes, 0, bytes.size());
      // From the right, so that the columns to the left stay where they are.
      for (auto brace = braces.rbegin(); brace != braces.rend(); ++brace) {
        const char* name = name_for_opcode(bytes[brace->offset]);
        const bool is_embedded = std::find(embedded.begin(), embedded.end(), brace->offset) != embedded.end();
        if (!is_embedded || name == nullptr || brace->length != 4) continue;
        rewritten.replace(line.arguments_column + brace->column, brace->length, "{" + std::string(name) + "}");
      }
    }
    out += rewritten;
    if (has_line_feed) out += '\n';
  }
  *converted = std::move(out);
  return true;
}

}  // namespace hewcut
