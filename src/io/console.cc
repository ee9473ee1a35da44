#include "io/console.h"

#include <cstring>

#include "platform/console.h"

namespace hewcut {

void console_write(const uint8_t* data, size_t size) {
  // Runs without a line feed go out as they are; each line feed becomes CR LF.
  static const char kCrLf[2] = {'\r', '\n'};
  while (size > 0) {
    const void* lf = std::memchr(data, '\n', size);
    size_t run = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) : size;
    if (run > 0) platform::write_stdout(data, run);
    if (!lf) break;
    platform::write_stdout(kCrLf, 2);
    data += run + 1;
    size -= run + 1;
  }
}

void console_write(std::string_view text) {
  console_write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace hewcut
