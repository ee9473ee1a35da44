#include "driver/list_file.h"

namespace hewcut {

namespace {

constexpr size_t kNamePartLimit = 19;
constexpr size_t kExtensionColumn = 9;  // the tenth byte

bool ends_line(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The bytes of `line` from `start` up to a space or the end of the line, at most the limit.
std::string name_part(std::string_view line, size_t start) {
  std::string part;
  for (size_t i = start; i < line.size() && part.size() < kNamePartLimit; ++i) {
    char c = line[i];
    if (c == ' ' || ends_line(c)) break;
    part.push_back(c);
  }
  return part;
}

}  // namespace

std::vector<std::string> split_list_lines(std::span<const uint8_t> bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t b : bytes) {
    line.push_back(static_cast<char>(b));
    if (b == '\n' || line.size() == kListLineLimit) {
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

bool is_list_entry(std::string_view line) {
  if (line.empty()) return false;
  auto c = static_cast<unsigned char>(line[0]);
  // Letters, digits and the punctuation bytes 0x21 to 0x7E are exactly the printable bytes
  // other than the space.
  return c >= 0x21 && c <= 0x7E && c != '.';
}

std::optional<std::string> list_entry_name(std::string_view line) {
  if (!is_list_entry(line)) return std::nullopt;
  std::string name = name_part(line, 0);
  name.push_back('.');
  size_t content = 0;  // the line's length without its line end
  while (content < line.size() && !ends_line(line[content])) ++content;
  if (content > kExtensionColumn) name += name_part(line, kExtensionColumn);
  return name;
}

}  // namespace hewcut
