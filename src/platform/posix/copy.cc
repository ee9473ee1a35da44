#include "platform/copy.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_calls.h"

namespace hewcut::platform {

namespace {

constexpr uint64_t kKernelStep = uint64_t{1} << 30;  // bytes asked of one copy_file_range

// The errors with which a kernel refuses the copy itself: the ordinary way can still copy.
bool refused_by_kernel(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
         error == ETXTBSY || error == EPERM;
}

}  // namespace

CopyFailure copy_in_kernel(int in, int64_t from, int out, uint64_t size, uint64_t* copied) {
  *copied = 0;
  loff_t at = from;
  while (*copied < size) {
    if (fault_injected(HostCall::kWrite) || fault_injected_into(out)) {
      note_failure(errno);
      return CopyFailure::kWrite;
    }
    const uint64_t left = size - *copied;
    const size_t step = static_cast<size_t>(left < kKernelStep ? left : kKernelStep);
    const ssize_t n = retry_interrupted([&] { return ::copy_file_range(in, &at, out, nullptr, step, 0); });
    if (n > 0) {
      *copied += static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) break;
    // Refused before a byte was copied: the ordinary way can go on from the same positions.
    if (*copied == 0 && refused_by_kernel(errno)) return CopyFailure::kRefused;
    note_failure(errno);
    return CopyFailure::kWrite;
  }
  return CopyFailure::kNone;
}

CopyFailure splice_to_file(int in, int out, uint64_t size, uint64_t* copied) {
  *copied = 0;
  while (*copied < size) {
    if (fault_injected(HostCall::kWrite) || fault_injected_into(out)) {
      note_failure(errno);
      return CopyFailure::kWrite;
    }
    const uint64_t left = size - *copied;
    const size_t step = static_cast<size_t>(left < kKernelStep ? left : kKernelStep);
    const ssize_t n = retry_interrupted([&] { return ::splice(in, nullptr, out, nullptr, step, SPLICE_F_MOVE | SPLICE_F_MORE); });
    if (n > 0) {
      *copied += static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) break;
    if (*copied == 0 && (refused_by_kernel(errno) || errno == ESPIPE)) return CopyFailure::kRefused;
    note_failure(errno);
    return CopyFailure::kWrite;
  }
  return CopyFailure::kNone;
}

}  // namespace hewcut::platform
