// The list-file parser on arbitrary bytes: the line pieces put together give the bytes back,
// none is longer than the limit, and every name built from one is free of line ends and NULs.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "driver/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file is read in short reads whose sizes come from its own bytes, so that pieces meet
  // the edges of reads everywhere.
  size_t at = 0;
  hewcut::ListLineReader reader(
      [&](uint8_t* out, size_t room) -> int64_t {
        if (at == size) return 0;
        const size_t n = std::min({room, size - at, size_t{1} + data[at]});
        std::memcpy(out, data + at, n);
        at += n;
        return static_cast<int64_t>(n);
      },
      256);
  std::string joined;
  std::string line;
  while (reader.next(&line) == hewcut::ListLineReader::Next::kLine) {
    if (line.empty() || line.size() > hewcut::kListLineLimit) std::abort();
    joined += line;
    const std::optional<std::string> name = hewcut::list_entry_name(line);
    if (name.has_value() != hewcut::is_list_entry(line)) std::abort();
    if (name && (name->find_first_of(std::string("\r\n\0", 3)) != std::string::npos || name->empty())) std::abort();
  }
  if (joined != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  return 0;
}
