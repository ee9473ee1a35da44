// The host-independent part of the temporary files: their names.
#include "platform/temporary.h"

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

std::string part_file_name(const std::string& file_name) { return "." + file_name + kPartSuffix; }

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
