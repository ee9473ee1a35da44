/*
 * Splits file names into directory and file parts and derives a run's output name from its input
 * name. Both parts are cut at the same platform::last_component_start, so joined they give the
 * name back. build_output_name settles a device argument first, then an output directory, then the
 * input's own place.
 */
#include "driver/file_names.h"

#include <cctype>

#include "platform/names.h"

namespace hewcut {

namespace {

// std::tolower is undefined for negative values, which a plain char above 127 may have, hence the
// cast.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_device_prefix(const std::string& argument) {
  if (argument.size() < 3) return false;
  std::string prefix{lower(argument[0]), lower(argument[1]), lower(argument[2])};
  return prefix == "nul" || prefix == "prn" || prefix == "con" || prefix == "aux";
}

// Needs a non-empty `dir`, since back() on an empty string is undefined; the caller tests that
// first.
bool ends_in_separator(const std::string& dir) {
  char c = dir.back();
  return c == '\\' || c == '/' || c == ':';
}

}  // namespace

bool has_wildcards(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

std::string directory_part(const std::string& name) { return name.substr(0, platform::last_component_start(name)); }

std::string file_part(const std::string& name) { return name.substr(platform::last_component_start(name)); }

std::string without_current_dir_prefix(const std::string& name) {
  size_t start = 0;
  // More than two characters must remain, so "./" stays whole rather than becoming empty.
  while (name.size() - start > 2 && name[start] == '.' && (name[start + 1] == '/' || name[start + 1] == '\\')) {
    start += 2;
  }
  return name.substr(start);
}

std::string build_output_name(const std::string& input_name, const RunContext& context) {
  const std::string& output_argument = context.output_argument;
  if (is_device_prefix(output_argument)) return output_argument;

  size_t last_separator = input_name.find_last_of("\\/");
  size_t name_start = last_separator == std::string::npos ? 0 : last_separator + 1;
  size_t dot = input_name.find_last_of('.');
  // A dot before the last separator belongs to a directory: C:\V1.0\BIG has no extension.
  bool has_extension = dot != std::string::npos && dot >= name_start;

  if (context.output_dir_given) {
    size_t base_start = platform::last_component_start(input_name);
    // A dot before base_start would make the length taken below wrap around.
    size_t base_end = (has_extension && dot >= base_start) ? dot : input_name.size();
    std::string name = context.output_dir;
    // The separator is the one the directory is written with: '\' when it holds one
    // (D:\TMP), otherwise '/' as this host writes directories (/tmp/out).
    if (!name.empty() && !ends_in_separator(name)) name += name.find('\\') != std::string::npos ? '\\' : '/';
    name += input_name.substr(base_start, base_end - base_start);
    name += '.';
    name += output_argument;
    return name;
  }

  std::string name = has_extension ? input_name.substr(0, dot) : input_name;
  name += '.';
  name += output_argument;
  return name;
}

}  // namespace hewcut
