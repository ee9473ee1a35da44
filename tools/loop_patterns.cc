// hewcut-loop-patterns: turns the fused loops' patterns (script/loops.hws) into the header the
// engine's matcher compiles (fast/fused_loop_pattern.h describes its form):
//
//   hewcut-loop-patterns LOOPS.hws OUTPUT.h
//
// For every loop it writes the statements' bytes with hole markers, the hole kinds, the label
// holes and the statements they must name, and a struct named after the loop (lines: Lines)
// with one member for each hole and the index of each named statement (kTop, kAfterRead) and
// their count (kStatementCount). Errors name the file and line, exit status 1.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fast/fused_loop_pattern.h"
#include "notation.h"

namespace {

using hewcut::HoleKind;

struct Hole {
  std::string name;
  HoleKind kind;
  bool used = false;
  bool referenced = false;  // a label hole written after '@'
};

struct Statement {
  std::string notation;  // the line as written, for the header's comment
  std::string bytes;     // with hole markers
};

struct Loop {
  std::string name;
  std::vector<Hole> holes;
  std::vector<Statement> statements;
  std::vector<std::pair<int, int>> labels;        // hole, statement
  std::vector<std::pair<std::string, int>> points;  // name, statement
};

std::string path;
int line_number = 0;

[[noreturn]] void fail(const std::string& what) {
  if (line_number > 0) {
    std::fprintf(stderr, "hewcut-loop-patterns: %s: line %d: %s\n", path.c_str(), line_number, what.c_str());
  } else {
    std::fprintf(stderr, "hewcut-loop-patterns: %s: %s\n", path.c_str(), what.c_str());
  }
  std::exit(1);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !is_blank(text[j])) ++j;
    if (j > i) out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

bool is_name(std::string_view name) {
  if (name.empty() || !(name[0] >= 'a' && name[0] <= 'z')) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// snake_case to kCamelCase, or CamelCase without the k.
std::string camel(std::string_view name, bool constant) {
  std::string out = constant ? "k" : "";
  bool upper = true;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

int find_hole(Loop& loop, std::string_view name) {
  for (size_t i = 0; i < loop.holes.size(); ++i) {
    if (loop.holes[i].name == name) return static_cast<int>(i);
  }
  fail("hole {$" + std::string(name) + "} is not declared in loop " + loop.name);
}

// {$NAME} at text[at]: the name, *end just past the '}'.
std::string_view hole_name(std::string_view text, size_t at, size_t* end) {
  const size_t close = text.find('}', at);
  if (close == std::string_view::npos) fail("a hole without its '}'");
  *end = close + 1;
  return text.substr(at + 2, close - at - 2);
}

void add_point(Loop& loop, const std::string& name, int statement) {
  for (const auto& point : loop.points) {
    if (point.first == name) fail("statement " + name + " named twice");
  }
  loop.points.emplace_back(name, statement);
}

void put_byte(std::string* bytes, uint8_t b) {
  bytes->push_back(static_cast<char>(b));
  if (b == hewcut::kHoleMarker) bytes->push_back(static_cast<char>(b));
}

// The arguments with their holes: each literal run encoded as the script's notation.
void encode_arguments(Loop& loop, std::string_view text, std::string* bytes) {
  size_t i = 0;
  while (i <= text.size()) {
    size_t at = text.find("{$", i);
    if (at == std::string_view::npos) at = text.size();
    std::string_view literal = text.substr(i, at - i);
    const bool label = at < text.size() && !literal.empty() && literal.back() == '@';
    if (label) literal.remove_suffix(1);
    std::vector<uint8_t> code;
    std::vector<int> references;
    std::string error;
    if (!hewcut::encode_arguments(literal, &code, &references, nullptr, &error)) {
      fail(at < text.size() ? error + " (a hole cannot stand inside a quoted text)" : error);
    }
    for (uint8_t b : code) put_byte(bytes, b);
    if (at == text.size()) break;
    size_t end;
    const std::string_view name = hole_name(text, at, &end);
    Hole& hole = loop.holes[static_cast<size_t>(find_hole(loop, name))];
    if ((hole.kind == HoleKind::kLabel) != label) {
      fail("hole {$" + std::string(name) + "}: " +
           (label ? "only a label hole may follow '@'" : "a label hole must follow '@'"));
    }
    if (!label && end < text.size() && text[end] >= '0' && text[end] <= '9') {
      fail("a digit right after the number hole {$" + std::string(name) + "}");
    }
    hole.used = true;
    hole.referenced = hole.referenced || label;
    if (label) bytes->push_back('@');
    bytes->push_back(static_cast<char>(hewcut::kHoleMarker));
    bytes->push_back(static_cast<char>(find_hole(loop, name)));
    i = end;
  }
}

void read_statement(Loop& loop, std::string_view line) {
  Statement statement;
  statement.notation = std::string(line);
  const int index = static_cast<int>(loop.statements.size());
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  if (line.substr(i, 2) == "{$") {
    size_t end;
    const std::string_view name = hole_name(line, i, &end);
    if (end >= line.size() || line[end] != ':') fail("a label hole in the label column must end with ':'");
    const int hole = find_hole(loop, name);
    if (loop.holes[static_cast<size_t>(hole)].kind != HoleKind::kLabel) {
      fail("{$" + std::string(name) + "} names a statement but is no label hole");
    }
    loop.holes[static_cast<size_t>(hole)].used = true;
    loop.labels.emplace_back(hole, index);
    add_point(loop, std::string(name), index);
    line = line.substr(end + 1);
  } else if (index == 0) {
    fail("the first statement of a loop must carry a label hole");
  }
  hewcut::StatementLine read;
  std::string error;
  if (!hewcut::read_statement_line(line, &read, &error)) fail(error);
  if (!read.statement) fail("a label without its statement");
  if (read.added) fail("a pattern statement cannot be marked '+'");
  if (!read.labels.empty()) fail("labels in a pattern are holes: write {$NAME}:");
  if (read.stated_offset >= 0) fail("a pattern statement has no [OFFSET]");
  put_byte(&statement.bytes, read.opcode);
  encode_arguments(loop, read.arguments, &statement.bytes);
  statement.bytes += "]";
  statement.bytes.push_back('\0');
  loop.statements.push_back(std::move(statement));
}

std::vector<Loop> read_loops(const std::string& source) {
  std::vector<Loop> loops;
  std::istringstream in(source);
  std::string text;
  std::string pending_point;
  while (std::getline(in, text)) {
    ++line_number;
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.pop_back();
    size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    if (first == text.size() || text[first] == '#') continue;
    if (text[0] == '%') {
      const std::vector<std::string> w = words(std::string_view(text).substr(1));
      if (w.empty()) fail("a directive without its name");
      if (w[0] == "loop") {
        if (w.size() != 2 || !is_name(w[1])) fail("%loop takes one name");
        for (const Loop& l : loops) {
          if (l.name == w[1]) fail("loop " + w[1] + " written twice");
        }
        loops.push_back({});
        loops.back().name = w[1];
        continue;
      }
      if (loops.empty()) fail("%" + w[0] + " before the first %loop");
      Loop& loop = loops.back();
      if (w[0] == "point") {
        if (w.size() != 2 || !is_name(w[1])) fail("%point takes one name");
        if (!pending_point.empty()) fail("two %point lines before one statement");
        pending_point = w[1];
        continue;
      }
      HoleKind kind;
      if (w[0] == "counters") {
        kind = HoleKind::kCounter;
      } else if (w[0] == "fields") {
        kind = HoleKind::kField;
      } else if (w[0] == "labels") {
        kind = HoleKind::kLabel;
      } else {
        fail("unknown directive %" + w[0]);
      }
      if (!loop.statements.empty()) fail("holes are declared before the loop's statements");
      for (size_t k = 1; k < w.size(); ++k) {
        if (!is_name(w[k])) fail("bad hole name " + w[k]);
        for (const Hole& h : loop.holes) {
          if (h.name == w[k]) fail("hole " + w[k] + " declared twice");
        }
        loop.holes.push_back({w[k], kind});
      }
      if (loop.holes.size() > static_cast<size_t>(hewcut::kMostLoopHoles)) fail("too many holes");
      continue;
    }
    if (loops.empty()) fail("a statement before the first %loop");
    Loop& loop = loops.back();
    if (!pending_point.empty()) {
      add_point(loop, pending_point, static_cast<int>(loop.statements.size()));
      pending_point.clear();
    }
    read_statement(loop, text);
    if (loop.statements.size() > 255) fail("more than 255 statements in a loop");
  }
  line_number = 0;
  if (!pending_point.empty()) fail("%point " + pending_point + " names no statement");
  for (const Loop& loop : loops) {
    if (loop.statements.empty()) fail("loop " + loop.name + " has no statements");
    for (const Hole& h : loop.holes) {
      if (!h.used) fail("loop " + loop.name + ": hole " + h.name + " is not used");
    }
  }
  return loops;
}

// A C++ string literal of the bytes.
std::string literal(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  bool after_escape = false;
  for (const char byte : bytes) {
    const unsigned char c = static_cast<unsigned char>(byte);
    const bool hex_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      if (after_escape && hex_digit) out += "\" \"";
      out += static_cast<char>(c);
      after_escape = false;
    } else {
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      after_escape = true;
    }
  }
  return out + "\"sv";
}

const char* kind_name(HoleKind kind) {
  switch (kind) {
    case HoleKind::kCounter: return "HoleKind::kCounter";
    case HoleKind::kField: return "HoleKind::kField";
    case HoleKind::kLabel: return "HoleKind::kLabel";
  }
  return "";
}

std::string header(const std::vector<Loop>& loops) {
  std::ostringstream out;
  out << "// Generated by hewcut-loop-patterns from script/loops.hws: do not edit.\n"
         "#pragma once\n\n"
         "#include <cstdint>\n"
         "#include <string_view>\n\n"
         "#include \"fast/fused_loop_pattern.h\"\n\n"
         "namespace hewcut::loop_patterns {\n\n"
         "using namespace std::string_view_literals;\n";
  for (const Loop& loop : loops) {
    const std::string type = camel(loop.name, false);
    out << "\n// %loop " << loop.name << "\n";
    out << "struct " << type << " {\n"
        << "  // The holes as bound: counters and fields by index (number - 1), labels by number.\n";
    for (const Hole& h : loop.holes) out << "  int32_t " << h.name << ";\n";
    out << "  // The statements by index.\n";
    for (const auto& point : loop.points) {
      out << "  static constexpr int " << camel(point.first, true) << " = " << point.second << ";\n";
    }
    out << "  static constexpr int kStatementCount = " << loop.statements.size() << ";\n";
    out << "  static " << type << " bind(const int32_t* holes) {\n    return {";
    for (size_t i = 0; i < loop.holes.size(); ++i) out << (i > 0 ? ", " : "") << "holes[" << i << "]";
    out << "};\n  }\n};\n";
    out << "inline constexpr std::string_view k" << type << "Statements[] = {\n";
    for (size_t i = 0; i < loop.statements.size(); ++i) {
      out << "    " << literal(loop.statements[i].bytes) << ",  // " << i << ": " << loop.statements[i].notation
          << "\n";
    }
    out << "};\n";
    out << "inline constexpr HoleKind k" << type << "Holes[] = {";
    for (size_t i = 0; i < loop.holes.size(); ++i) out << (i > 0 ? ", " : "") << kind_name(loop.holes[i].kind);
    out << "};\n";
    out << "inline constexpr LabelHole k" << type << "Labels[] = {";
    for (size_t i = 0; i < loop.labels.size(); ++i) {
      out << (i > 0 ? ", " : "") << "{" << loop.labels[i].first << ", " << loop.labels[i].second << "}";
    }
    out << "};\n";
    out << "inline constexpr LoopPattern k" << type << "Pattern = {k" << type << "Statements, "
        << loop.statements.size() << ", k" << type << "Holes, " << loop.holes.size() << ", k" << type
        << "Labels, " << loop.labels.size() << "};\n";
  }
  out << "\n}  // namespace hewcut::loop_patterns\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hewcut-loop-patterns LOOPS.hws OUTPUT.h\n");
    return 2;
  }
  path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open for reading");
  std::ostringstream source;
  source << in.rdbuf();
  const std::string text = header(read_loops(source.str()));
  path = argv[2];
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot open " + temporary + " for writing");
    out << text;
    out.close();
    if (!out) fail("write error on " + temporary);
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) fail("cannot rename " + temporary + " into place: " + error.message());
  return 0;
}
