// The list-file parser on arbitrary bytes: the line pieces put together give the bytes back,
// none is longer than the limit, and every name built from one is free of line ends and NULs.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "driver/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::string joined;
  for (const std::string& line : hewcut::split_list_lines(bytes)) {
    if (line.empty() || line.size() > hewcut::kListLineLimit) std::abort();
    joined += line;
    const std::optional<std::string> name = hewcut::list_entry_name(line);
    if (name.has_value() != hewcut::is_list_entry(line)) std::abort();
    if (name && (name->find_first_of(std::string("\r\n\0", 3)) != std::string::npos || name->empty())) std::abort();
  }
  if (joined != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  return 0;
}
