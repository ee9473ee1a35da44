#include "driver/list_file.h"

#include <cstring>
#include <span>
#include <utility>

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

// Moves bytes from the front of `bytes` to the end of *line, up to and with a line feed or
// until the line piece is kListLineLimit long. The count taken; whether the piece is complete.
size_t take_line_piece(std::span<const uint8_t> bytes, std::string* line, bool* complete) {
  const size_t room = kListLineLimit - line->size();
  const size_t span = bytes.size() < room ? bytes.size() : room;
  const void* feed = std::memchr(bytes.data(), '\n', span);
  const size_t taken = feed ? static_cast<size_t>(static_cast<const uint8_t*>(feed) - bytes.data()) + 1 : span;
  line->append(reinterpret_cast<const char*>(bytes.data()), taken);
  *complete = feed != nullptr || line->size() == kListLineLimit;
  return taken;
}

}  // namespace

ListLineReader::ListLineReader(Source source, size_t block_size) : source_(std::move(source)), block_(block_size) {}

ListLineReader::Next ListLineReader::next(std::string* line) {
  line->clear();
  if (failed_) return Next::kFailed;
  for (;;) {
    if (next_ == end_) {
      const int64_t n = source_(block_.data(), block_.size());
      if (n < 0) {
        failed_ = true;
        line->clear();
        return Next::kFailed;
      }
      if (n == 0) return line->empty() ? Next::kEnd : Next::kLine;
      next_ = 0;
      end_ = static_cast<size_t>(n);
    }
    bool complete = false;
    next_ += take_line_piece(std::span<const uint8_t>(block_.data() + next_, end_ - next_), line, &complete);
    if (complete) return Next::kLine;
  }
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

std::string names_no_file(const std::string& list_name) { return list_name + " names no file\r\n"; }

}  // namespace hewcut
