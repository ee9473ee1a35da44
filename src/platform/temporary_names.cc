// The host-independent part of the temporary files: their names.
#include "platform/temporary.h"

#include <cstdint>
#include <cstdio>

#include "platform/name_parts.h"
#include "platform/names.h"
#include "platform/piece_names.h"

namespace hewcut::platform {

namespace {

constexpr char kPartSuffix[] = ".hewcut-part";
constexpr size_t kPartSuffixSize = sizeof kPartSuffix - 1;
constexpr char kUniqueSuffix[] = ".hewcut-";
constexpr size_t kUniqueSuffixSize = sizeof kUniqueSuffix - 1;
constexpr size_t kUniqueCharacters = 6;

bool ends_with(const std::string& text, const char* suffix, size_t size) {
  return text.size() >= size && text.compare(text.size() - size, size, suffix) == 0;
}

}  // namespace

std::string part_file_name(const std::string& file_name) {
  // The longest name of a directory's entry that the file systems take (bytes here, UTF-16
  // units on Windows, which a name in UTF-8 never has more of).
  constexpr size_t kLongestName = 255;
  std::string name = "." + file_name + kPartSuffix;
  if (name.size() <= kLongestName) return name;
  // Too long with the name whole: its start, cut at a character's first byte, and a tag made
  // from the whole name (FNV-1a), so that the part files of two long names stay apart.
  uint64_t tag = 0xcbf29ce484222325ull;
  for (unsigned char c : file_name) tag = (tag ^ c) * 0x100000001b3ull;
  constexpr size_t kTagSize = 17;  // "~" and 16 hex digits
  char hex[kTagSize + 1];
  std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(tag));
  size_t keep = kLongestName - 1 - kTagSize - kPartSuffixSize;
  while (keep > 0 && (static_cast<unsigned char>(file_name[keep]) & 0xC0) == 0x80) --keep;
  return "." + file_name.substr(0, keep) + hex + kPartSuffix;
}

std::vector<std::string> part_files_of(const std::string& directory, const std::string& base, int width) {
  // A part file names its piece (the base and digits, in any case), a recovery piece (the base,
  // P and two digits) or the list; the part file of a name too long to be kept whole holds a
  // tag of it instead, and is told by its name.
  std::vector<std::string> tagged;
  if (part_file_name(base + "001") != "." + base + "001" + kPartSuffix) {
    for (uint32_t n = 1; n <= 999; ++n) tagged.push_back(part_file_name(base + *piece_digits({}, n)));
    tagged.push_back(part_file_name(base + "SHA256"));
    for (int index = 1; index <= 99; ++index) {
      tagged.push_back(part_file_name(base + 'P' + static_cast<char>('0' + index / 10) + static_cast<char>('0' + index % 10)));
    }
  }
  std::vector<std::string> found;
  for (const std::string& name : find_files(directory + ".*" + kPartSuffix, true)) {
    const std::optional<std::string> target = part_file_target(name);
    bool ours = false;
    if (target && target->size() > base.size() && same_ignoring_case(target->substr(0, base.size()), base)) {
      const std::string rest = target->substr(base.size());
      ours = same_ignoring_case(rest, "SHA256") || piece_number(rest, width).has_value() || recovery_index(rest).has_value();
    }
    for (size_t i = 0; !ours && i < tagged.size(); ++i) ours = same_ignoring_case(name, tagged[i]);
    if (ours) found.push_back(name);
  }
  return found;
}

std::optional<std::string> part_file_target(const std::string& file_name) {
  if (file_name.size() <= 1 + kPartSuffixSize || file_name[0] != '.' ||
      !ends_with(file_name, kPartSuffix, kPartSuffixSize)) {
    return std::nullopt;
  }
  return file_name.substr(1, file_name.size() - 1 - kPartSuffixSize);
}

bool is_temporary_name(const std::string& file_name) {
  if (part_file_target(file_name)) return true;
  // A join's output: "." NAME ".hewcut-" and six characters.
  const size_t n = file_name.size();
  return n > 1 + kUniqueSuffixSize + kUniqueCharacters && file_name[0] == '.' &&
         file_name.compare(n - kUniqueCharacters - kUniqueSuffixSize, kUniqueSuffixSize, kUniqueSuffix) == 0;
}

}  // namespace hewcut::platform
