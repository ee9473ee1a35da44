// The break key on this host: the console's control handler runs on a thread of its own, and
// takes this lock before it removes the run's files, so that it never sees a record of them
// half made or half cleared.
#pragma once

#include <windows.h>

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

}  // namespace hewcut::platform::win32
