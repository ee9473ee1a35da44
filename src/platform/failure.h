// Noting a failure for last_error() (file.h) where a host call's -1 is returned.
#pragma once

#include "platform/file.h"

namespace hewcut::platform {

inline int fail_with(int error) {
  note_failure(error);
  return -1;
}

inline int fail_with(const char* reason) {
  note_failure(reason);
  return -1;
}

}  // namespace hewcut::platform
