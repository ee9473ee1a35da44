// The reason for the last failure of a host call (file.h), on every host.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file.h"

namespace hewcut::platform {

namespace {

thread_local int saved_errno = 0;
thread_local const char* saved_reason = nullptr;

}  // namespace

void note_failure(int error) {
  saved_errno = error;
  saved_reason = nullptr;
}

void note_failure(const char* reason) { saved_reason = reason; }

bool last_error_is_no_file() {
  if (saved_reason != nullptr) return false;
  switch (saved_errno) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return true;
    default:
      return false;
  }
}

bool last_error_is_broken_pipe() { return saved_reason == nullptr && saved_errno == EPIPE; }

std::string last_error() { return saved_reason ? saved_reason : std::strerror(saved_errno); }

}  // namespace hewcut::platform
