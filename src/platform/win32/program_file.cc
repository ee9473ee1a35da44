/*
 * Finds the running program's own path and reads files as raw bytes through Win32 handles. Each
 * handle is opened and closed within one call, so callers own nothing afterwards.
 */
#include "platform/program_file.h"

#include <windows.h>

#include "platform/fault_injection.h"
#include "platform/host_calls.h"
#include "platform/win32/host.h"

namespace hewcut::platform {

std::optional<std::string> own_executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::nullopt;
    // A path that does not fit is cut and the count equals the buffer's size, so only a smaller
    // count proves it whole. Otherwise the buffer doubles, from 260 characters to 520 and on.
    if (n < path.size()) {
      path.resize(n);
      return win32::narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

bool is_readable_file(const std::string& path) {
  if (!is_regular_path(path)) return false;
  HANDLE h = ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

bool read_file_from(const std::string& path, uint64_t offset, std::vector<uint8_t>* out, bool* opened) {
  out->clear();
  if (opened) *opened = false;
  HANDLE h = fault_injected(HostCall::kOpen)
                 ? INVALID_HANDLE_VALUE
                 : ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::fail_with_system_error(), false;
  // Set once the open succeeds, so a caller can tell a file that would not open from one that
  // failed while being read.
  if (opened) *opened = true;
  bool ok = true;
  LARGE_INTEGER size;
  // An offset at or past the end is no failure: offset 10 in a 10-byte file leaves out empty and
  // returns true.
  if (::GetFileSizeEx(h, &size) && static_cast<uint64_t>(size.QuadPart) > offset) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) ok = false;
    static uint8_t chunk[65536];
    while (ok) {
      DWORD n = 0;
      if (fault_injected(HostCall::kRead) || !::ReadFile(h, chunk, sizeof chunk, &n, nullptr)) ok = false;
      if (!ok || n == 0) break;
      out->insert(out->end(), chunk, chunk + n);
    }
  }
  ::CloseHandle(h);
  return ok;
}

}  // namespace hewcut::platform
