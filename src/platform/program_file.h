// Host services for finding and reading the program's own file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hewcut::platform {

// A path that opens the running executable itself, when the host offers one.
std::optional<std::string> own_executable_path();

// Whether the name opens as a file for reading.
bool is_readable_file(const std::string& path);

// The directories listed in an environment variable, in order (the host's list separator).
std::vector<std::string> directory_list(const std::string& variable);

// Reads the file from the offset to its end into *out (empty when the file is shorter).
// False when the file does not open or a read fails; *opened (when given) tells the two apart.
bool read_file_from(const std::string& path, uint64_t offset, std::vector<uint8_t>* out, bool* opened = nullptr);

}  // namespace hewcut::platform
