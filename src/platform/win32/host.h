// What the Win32 files of the platform layer share: names in UTF-8 made wide for the system's
// calls and back, the system's handle behind a handle of this layer, and the system's errors
// told as the C library's error numbers, so that messages read as on every other host.
#pragma once

#include <windows.h>

#include <string>

namespace hewcut::platform::win32 {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

// The system's handle behind a handle of this layer (a C library descriptor).
HANDLE system_handle(int handle);

// A handle of this layer for a system handle, which it then owns; -1 when none is left.
int layer_handle(HANDLE handle);

// The C library's error number for a system error (GetLastError()).
int error_number(DWORD error);

// Records the last system error for last_error(); returns -1.
int fail_with_system_error();

}  // namespace hewcut::platform::win32
