#include "pcode/program_file.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "interp/errors.h"
#include "interp/machine.h"
#include "pcode/image.h"
#include "platform/names.h"
#include "platform/program_file.h"

// The program's name, after a marker of six asterisks, in a NUL-padded field of 21 bytes.
extern "C" __attribute__((used)) volatile const char hewcut_program_name_field[6 + 21] = "******hewcut";

// The size of the executable part, where the image begins: the build writes it into the 20
// digits after the marker. All zeros: no image was appended.
extern "C" __attribute__((used)) volatile const char hewcut_image_offset_field[] =
    "\x01hewcut-image-offset\x02" "00000000000000000000";

namespace hewcut {

const char kImageOffsetMarker[] = "\x01hewcut-image-offset\x02";

std::string program_name() {
  std::string name;
  for (int i = 6; i < 6 + 21 && hewcut_program_name_field[i] != 0; ++i) name.push_back(hewcut_program_name_field[i]);
  return name;
}

std::optional<uint64_t> recorded_image_offset() {
  size_t marker_length = std::strlen(kImageOffsetMarker);
  uint64_t value = 0;
  for (int i = 0; i < kImageOffsetDigits; ++i) {
    char c = hewcut_image_offset_field[marker_length + static_cast<size_t>(i)];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

namespace {

// The search of the program's file by name: as given; unless it has a leading separator or
// a drive, in the directories of the variable named by its extension in upper case, then of
// PATH.
std::optional<std::string> find_by_name(const std::string& name) {
  if (platform::is_readable_file(name)) return name;
  bool rooted = (!name.empty() && (name[0] == '/' || name[0] == '\\')) || (name.size() > 1 && name[1] == ':');
  if (rooted) return std::nullopt;
  std::vector<std::string> variables;
  size_t dot = name.find_last_of('.');
  size_t sep = name.find_last_of("/\\");
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep) && dot + 1 < name.size()) {
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    variables.push_back(extension);
  }
  variables.push_back("PATH");
  for (const std::string& variable : variables) {
    for (const std::string& dir : platform::directory_list(variable)) {
      const std::string candidate = platform::join_path(dir, name);
      if (platform::is_readable_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

ProgramLoad load_program(Machine& m, std::string* not_opened) {
  std::optional<uint64_t> offset = recorded_image_offset();
  std::optional<std::string> path = platform::own_executable_path();
  if (!path) path = find_by_name(program_name());
  if (!path) return ProgramLoad::kNotFound;
  std::vector<uint8_t> bytes;
  if (!offset) {
    load_image({}, m, program_name());  // an engine without an image
    return ProgramLoad::kLoaded;
  }
  // A program file that does not open is named with the reason; one that opens and then fails
  // to read holds an image that cannot be used.
  bool opened = false;
  if (!platform::read_file_from(*path, *offset, &bytes, &opened)) {
    if (!opened) {
      if (not_opened) *not_opened = "Error in opening " + program_name() + ": " + platform::last_error();
      return ProgramLoad::kNotOpened;
    }
    fail_damaged_image(m, program_name());
  }
  load_image(bytes, m, program_name());
  return ProgramLoad::kLoaded;
}

}  // namespace hewcut
