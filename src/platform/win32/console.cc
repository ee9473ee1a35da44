#include "platform/console.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/file.h"
#include "platform/host_calls.h"
#include "platform/terminal.h"
#include "platform/win32/host.h"

namespace hewcut::platform {

namespace {

// Writes all the bytes to a standard handle; false (with the reason noted) when the host refuses.
bool write_console(int descriptor, const void* data, size_t size) {
  if (write_all(descriptor, data, size, WriteFaults::kNone)) return true;
  note_failure(errno);
  return false;
}

// Standard input's buffer: bytes [in_next, in_end) are read and not yet taken.
uint8_t in_buffer[4096];
size_t in_next = 0;
size_t in_end = 0;

}  // namespace

// A console shows UTF-8 when its output code page is UTF-8; a pipe or a file gets the bytes
// as they are.
bool console_is_utf8() {
  static const bool utf8 = stdout_is_terminal() && ::GetConsoleOutputCP() == CP_UTF8;
  return utf8;
}

bool write_stdout(const void* data, size_t size) { return write_console(1, data, size); }

bool write_stderr(const void* data, size_t size) { return write_console(2, data, size); }

int read_stdin_byte() {
  if (in_next == in_end) {
    const int64_t n = read_file(0, in_buffer, sizeof in_buffer);
    if (n < 0) return kInputFailed;
    if (n == 0) return kEndOfInput;
    in_next = 0;
    in_end = static_cast<size_t>(n);
  }
  return in_buffer[in_next++];
}

bool stdin_has_buffered_bytes() { return in_next < in_end; }

void exit_process(int status) {
  restore_terminal();
#ifdef HEWCUT_FUZZ
  throw ProcessEnded{status};
#endif
  std::_Exit(status);
}

}  // namespace hewcut::platform
