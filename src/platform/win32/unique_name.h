// Names no other file has: a suffix of six letters and digits, tried until the system makes
// the file or directory under it (CREATE_NEW, CreateDirectoryW), as mkstemp and mkdtemp do.
#pragma once

#include <windows.h>

#include <string>

namespace hewcut::platform::win32 {

// The next suffix to try.
inline std::wstring unique_suffix() {
  static ULONGLONG state = ::GetTickCount64() ^ (static_cast<ULONGLONG>(::GetCurrentProcessId()) << 20);
  static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  std::wstring suffix;
  ULONGLONG bits = state >> 16;
  for (int i = 0; i < 6; ++i, bits /= 36) suffix += kChars[bits % 36];
  return suffix;
}

constexpr int kUniqueTries = 100;

}  // namespace hewcut::platform::win32
