// The one console-output routine: everything the program writes on standard output goes
// through it, and it writes every line feed as carriage return and line feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hewcut {

void console_write(std::string_view text);
void console_write(const uint8_t* data, size_t size);

// Whether standard output refused a write during the process (reported on standard error).
bool console_write_failed();

}  // namespace hewcut
