#include "platform/console.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/file.h"
#include "platform/host_calls.h"
#include "platform/terminal.h"

namespace hewcut::platform {

namespace {

// Writes all the bytes to a descriptor; false (with the reason noted) when the host refuses.
bool write_console(int descriptor, const void* data, size_t size) {
  if (write_all(descriptor, data, size, WriteFaults::kNone)) return true;
  note_failure(errno);
  return false;
}

}  // namespace

bool console_is_utf8() {
  static const bool utf8 = locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  return utf8;
}

bool write_stdout(const void* data, size_t size) { return write_console(STDOUT_FILENO, data, size); }

bool write_stderr(const void* data, size_t size) { return write_console(STDERR_FILENO, data, size); }

int64_t read_standard_input(void* data, size_t size) {
  const ssize_t n = retry_interrupted([&] { return ::read(STDIN_FILENO, data, size); });
  if (n < 0) note_failure(errno);
  return n;
}

}  // namespace hewcut::platform
