// The parts of a name as the system's users write it, shared by the hosts' name mapping
// (names.cc of each host): separators, drive prefixes, trailing dots and wildcards.
#pragma once

#include <cctype>
#include <optional>
#include <string>

namespace hewcut::platform {

inline bool is_separator(char c) { return c == '/' || c == '\\'; }

inline char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// A letter and ':' at the start.
inline bool has_drive(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

inline bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// "NOEXT." names NOEXT: trailing dots are dropped, except from "." and "..".
std::string without_trailing_dots(std::string component);

// The host directory that HEWCUT_DRIVE_X names for drive X; nothing when it is not set.
std::optional<std::string> drive_setting(char letter);

// Of each host's names.cc: whether anything (a file, a directory, a link, a device) is at the
// host path, and the host directory that a drive prefix alone ("X:") names.
bool entry_exists(const std::string& path);
std::optional<std::string> drive_directory(char letter);

}  // namespace hewcut::platform
