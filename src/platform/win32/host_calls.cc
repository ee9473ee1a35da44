/*
 * Writes whole buffers and asks what kind of thing a path names.
 */
#include "platform/host_calls.h"

#include <windows.h>

#include "platform/fault_injection.h"
#include "platform/win32/host.h"

namespace hewcut::platform {

// Repeats until everything is written, since one call may take only part. The reason for a failure
// is left in errno, not noted for last_error(), and part of the data may already be written.
bool write_all(int descriptor, const void* data, size_t size, WriteFaults faults) {
  const char* p = static_cast<const char*>(data);
  HANDLE h = win32::system_handle(descriptor);
  while (size > 0) {
    if (faults == WriteFaults::kInjected && fault_injected(HostCall::kWrite)) return false;
    const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD n = 0;
    if (!::WriteFile(h, p, asked, &n, nullptr)) {
      errno = win32::error_number(::GetLastError());
      return false;
    }
    // A write that takes nothing would repeat forever, so it counts as a full disk.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    size -= n;
  }
  return true;
}

// A path whose attributes cannot be read is neither regular nor a directory.
bool is_regular_path(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win32::widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

bool is_directory_path(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win32::widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace hewcut::platform
