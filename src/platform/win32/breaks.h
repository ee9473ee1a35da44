// The break key on this host: the console's control handler runs on a thread of its own, and
// takes this lock before it removes the run's files, so that it never sees a record of them
// half made or half cleared.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace hewcut::platform::win32 {

extern SRWLOCK break_lock;

// Holds the break handler back for as long as it lives.
class BreaksHeld {
 public:
  BreaksHeld() { ::AcquireSRWLockExclusive(&break_lock); }
  ~BreaksHeld() { ::ReleaseSRWLockExclusive(&break_lock); }
  BreaksHeld(const BreaksHeld&) = delete;
  BreaksHeld& operator=(const BreaksHeld&) = delete;
};

// The paths of the files the break handler removes live in static buffers of this size, filled
// before a file is made, so that it can remove them without allocating.
constexpr size_t kBreakPathSize = 32768;

// Copies `path` and its NUL into such a buffer; false, the buffer as it was, where it does not fit.
inline bool copy_break_path(wchar_t (&buffer)[kBreakPathSize], const std::wstring& path) {
  if (path.size() + 1 > kBreakPathSize) return false;
  path.copy(buffer, path.size());
  buffer[path.size()] = 0;
  return true;
}

}  // namespace hewcut::platform::win32
