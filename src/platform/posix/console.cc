/*
 * Tells whether the locale's text is UTF-8, and reads bytes from standard input.
 */
#include "platform/console.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "platform/file.h"
#include "platform/host_calls.h"

namespace hewcut::platform {

bool console_is_utf8() {
  // Worked out on the first call and kept: a later change to these variables is not seen.
  static const bool utf8 = locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  return utf8;
}

int64_t read_standard_input(void* data, size_t size) {
  const ssize_t n = retry_interrupted([&] { return ::read(STDIN_FILENO, data, size); });
  if (n < 0) note_failure(errno);
  return n;
}

}  // namespace hewcut::platform
