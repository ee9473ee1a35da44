// The host-independent part of finding the program's own file: the directories of a list.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/program_file.h"

namespace hewcut::platform {

namespace {

// What separates the directories of a list such as PATH on this host.
#ifdef _WIN32
constexpr char kListSeparator = ';';
#else
constexpr char kListSeparator = ':';
#endif

}  // namespace

std::vector<std::string> directory_list(const std::string& variable) {
  std::vector<std::string> dirs;
  const char* value = std::getenv(variable.c_str());
  if (!value) return dirs;
  std::string list(value);
  size_t start = 0;
  for (;;) {
    size_t end = list.find(kListSeparator, start);
    std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty()) dirs.push_back(dir);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return dirs;
}

}  // namespace hewcut::platform
