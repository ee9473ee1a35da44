// The host-independent part of names: devices, components, case and the pattern match.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/host_calls.h"
#include "platform/name_parts.h"
#include "platform/names.h"

namespace hewcut::platform {

// "BIG.." gives "BIG", while a component of three or more dots becomes empty.
std::string without_trailing_dots(std::string component) {
  if (component == "." || component == "..") return component;
  while (!component.empty() && component.back() == '.') component.pop_back();
  return component;
}

// The letter may come in either case; a variable set to nothing counts as not set.
std::optional<std::string> drive_setting(char letter) {
  std::string variable = "HEWCUT_DRIVE_";
  variable += static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const char* value = std::getenv(variable.c_str());
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// For "B:dir\BIG.001" the scan starts at 2, meets the separator at 5 and returns 6. A name that
// ends in a separator gives its own size, an empty last component.
size_t last_component_start(const std::string& name) {
  size_t start = has_drive(name) ? 2 : 0;
  for (size_t i = start; i < name.size(); ++i) {
    if (is_separator(name[i])) start = i + 1;
  }
  return start;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal takes the length from a alone and would read
  // past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

namespace {

bool glob_match(const char* p, const char* n) {
  // Iterative match with one backtracking point for the last '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && fold(*p) == fold(*n))) {
      ++p;
      ++n;
    } else if (star) {
      // On a mismatch the last '*' takes one more character and the match restarts after it.
      // Earlier stars need no second try: giving them more would only leave less of the name for
      // the rest.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // The name is used up here, so only trailing stars may remain in the pattern.
  return *p == 0;
}

}  // namespace

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool is_device_name(const std::string& name) {
  const std::string bare = without_trailing_dots(name);
  for (const char* device : {"nul", "con", "prn", "aux"}) {
    if (same_ignoring_case(bare, device)) return true;
  }
  return false;
}

std::string directory_prefix(const std::string& dir) {
  // "data/" and "X:" both have an empty last component and come back as they are; so does "",
  // which stays the current directory.
  if (dir.empty() || last_component_start(dir) == dir.size()) return dir;
  return dir + "/";
}

bool name_matches(const std::string& pattern, const std::string& name) {
  std::string p = without_trailing_dots(pattern);
  if (glob_match(p.c_str(), name.c_str())) return true;
  // "*.*" and "BIG.*" also match names without an extension, as users of this platform expect.
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos) {
    // "BIG.*" is tried again as "BIG", and "*.*" as "*", which then matches README.
    return glob_match(p.substr(0, p.size() - 2).c_str(), name.c_str());
  }
  return false;
}

bool names_something(const std::string& name) {
  std::optional<std::string> path = host_path(name);
  if (path && entry_exists(*path)) return true;
  // The pattern is tried only after the literal name, so an existing entry with '*' in its name is
  // found without a search.
  return has_wildcard(name.substr(last_component_start(name))) && !find_files(name).empty();
}

bool path_is_regular_file(const std::string& name) {
  if (is_device_name(name)) return false;
  std::optional<std::string> path = host_path(name);
  return path && is_regular_path(*path);
}

bool path_is_directory(const std::string& name) {
  if (is_device_name(name)) return false;
  // A bare "X:" has no component to look up, so the drive's directory is asked for directly.
  std::optional<std::string> path = has_drive(name) && name.size() == 2 ? drive_directory(name[0]) : host_path(name);
  return path && is_directory_path(*path);
}

}  // namespace hewcut::platform
