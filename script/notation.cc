#include "script/notation.h"

#include <cctype>

#include "interp/machine.h"
#include "interp/opcodes.h"

namespace hewcut {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool two_hex(std::string_view text, size_t at, uint8_t* byte) {
  if (at + 2 > text.size()) return false;
  int hi = hex_value(text[at]);
  int lo = hex_value(text[at + 1]);
  if (hi < 0 || lo < 0) return false;
  *byte = static_cast<uint8_t>(hi * 16 + lo);
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The command whose name matches without regard to case, for the message about an unknown one.
const char* name_ignoring_case(std::string_view name) {
  for (int op = 0; op < 256; ++op) {
    const char* known = name_for_opcode(static_cast<unsigned char>(op));
    if (known == nullptr || std::string_view(known).size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) {
      same = std::tolower(static_cast<unsigned char>(known[k])) == std::tolower(static_cast<unsigned char>(name[k]));
    }
    if (same) return known;
  }
  return nullptr;
}

class LineEncoder {
 public:
  LineEncoder(std::vector<uint8_t>* code, std::string* error) : code_(code), error_(error) {}

  // Decodes the argument notation of one statement and appends its bytes.
  bool arguments(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      if (c == '{') {
        uint8_t byte;
        if (!two_hex(text, i + 1, &byte) || i + 3 >= text.size() || text[i + 3] != '}') {
          return fail("bad {HH} byte: " + std::string(text.substr(i, 4)));
        }
        put(byte);
        i += 4;
      } else if (c == '@') {
        size_t j = i + 1;
        int number = 0;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
          number = number * 10 + (text[j] - '0');
          if (number > 255) return fail("label number above 255");
          ++j;
        }
        if (j == i + 1) return fail("'@' without a label number");
        put('@');
        put(static_cast<uint8_t>(number));
        labels_.push_back(number);
        i = j;
      } else if (c == '"') {
        put('"');
        if (!quoted(text, i + 1, &i)) return false;
      } else {
        put(static_cast<uint8_t>(c));
        ++i;
      }
    }
    return true;
  }

  bool fail(const std::string& what) {
    *error_ = what;
    return false;
  }

  // The label numbers of the @N references met so far.
  const std::vector<int>& labels() const { return labels_; }

 private:
  // A quoted text from `at` to its "\0"; leaves *end just past it.
  bool quoted(std::string_view text, size_t at, size_t* end) {
    size_t i = at;
    while (i < text.size()) {
      char c = text[i];
      if (c != '\\') {
        put(static_cast<uint8_t>(c));
        ++i;
        continue;
      }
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
  std::string* error_;
  std::vector<int> labels_;
};

}  // namespace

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
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    start = end + 1;
    ++line_number;
    while (!line.empty() && (is_blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);

    size_t i = 0;
    bool added = false;
    if (i < line.size() && line[i] == '+') {
      added = true;
      ++i;
    }
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) {
      if (added) return fail("'+' without a statement");
      continue;
    }
    if (line[i] == '#' && !added) continue;

    // Labels: digits separated by ',' and ended by ':'.
    std::vector<int> labels;
    size_t j = i;
    while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == ',')) ++j;
    if (j > i && j < line.size() && line[j] == ':') {
      int number = -1;
      for (size_t k = i; k <= j; ++k) {
        if (k < j && std::isdigit(static_cast<unsigned char>(line[k]))) {
          number = (number < 0 ? 0 : number * 10) + (line[k] - '0');
          if (number > 255) return fail("label number above 255");
        } else {
          if (number < 0) return fail("empty label number");
          labels.push_back(number);
          number = -1;
        }
      }
      i = j + 1;
      while (i < line.size() && is_blank(line[i])) ++i;
    }

    // The command: a name or two hex digits.
    size_t name_end = i;
    while (name_end < line.size() && std::isalnum(static_cast<unsigned char>(line[name_end]))) ++name_end;
    std::string_view command = line.substr(i, name_end - i);
    if (command.empty()) {
      return fail("a command name or two hex digits expected, found '" + std::string(line.substr(i, 12)) + "'");
    }
    int opcode = -1;
    uint8_t byte;
    if (command.size() == 2 && two_hex(command, 0, &byte)) {
      opcode = byte;
    } else {
      opcode = opcode_for_name(command.data(), static_cast<unsigned>(command.size()));
      if (opcode < 0) {
        const char* near = name_ignoring_case(command);
        return fail("unknown command " + std::string(command) +
                    (near != nullptr ? std::string(" (names are case-sensitive: ") + near + ")" : std::string()));
      }
    }
    if (name_end < line.size() && !is_blank(line[name_end])) {
      return fail("no blank between the command " + std::string(command) + " and '" +
                  std::string(line.substr(name_end, 12)) + "'");
    }
    i = name_end;
    while (i < line.size() && is_blank(line[i])) ++i;

    if (added && !options.include_added) continue;

    uint32_t offset = static_cast<uint32_t>(out->code.size());
    // An added statement may take over a label of the original script (so that a mend can
    // run before what the label led to): in the full image the label names the added
    // statement, in the original image the original one.
    auto& defined = added ? added_labels : original_labels;
    for (int label : labels) {
      if (defined[static_cast<size_t>(label)] != kUndefinedLabelOffset) {
        return fail("label " + std::to_string(label) + " defined twice");
      }
      defined[static_cast<size_t>(label)] = static_cast<int32_t>(offset);
    }
    out->code.push_back(static_cast<uint8_t>(opcode));
    LineEncoder encoder(&out->code, &what);
    if (!encoder.arguments(line.substr(i))) return fail(what);
    for (int label : encoder.labels()) out->label_references.push_back({line_number, label});
    out->code.push_back(']');
    out->code.push_back(0);
    out->statement_offsets.push_back(offset);
    out->statement_lines.push_back(line_number);
  }
  for (size_t label = 0; label < out->label_offsets.size(); ++label) {
    out->label_offsets[label] =
        added_labels[label] != kUndefinedLabelOffset ? added_labels[label] : original_labels[label];
  }
  return true;
}

}  // namespace hewcut
