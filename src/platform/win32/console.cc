#include "platform/console.h"

#include <windows.h>

#include <cstdint>

#include "platform/terminal.h"
#include "platform/win32/host.h"

namespace hewcut::platform {

// A console shows UTF-8 when its output code page is UTF-8; a pipe or a file gets the bytes
// as they are.
bool console_is_utf8() {
  static const bool utf8 = stdout_is_terminal() && ::GetConsoleOutputCP() == CP_UTF8;
  return utf8;
}

int64_t read_standard_input(void* data, size_t size) {
  DWORD n = 0;
  const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(win32::system_handle(0), data, asked, &n, nullptr)) {
    // The writer of a pipe went away: the end of the input.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return win32::fail_with_system_error();
  }
  return static_cast<int64_t>(n);
}

}  // namespace hewcut::platform
