#include "platform/copy.h"

#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <memory>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_calls.h"

namespace hewcut::platform {

namespace {

constexpr size_t kKernelStep = size_t{1} << 30;  // bytes asked of one copy_file_range
constexpr size_t kBufferSize = size_t{1} << 20;  // the buffer of the ordinary way

// The errors with which a kernel refuses the copy itself (another file system, a device, an old
// kernel, one file twice): the ordinary way can still copy.
bool refused_by_kernel(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
         error == ETXTBSY || error == EPERM;
}

CopyFailure copy_by_buffer(int in, int out, uint64_t* copied) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBufferSize]);
  for (;;) {
    const int64_t n = read_file(in, buffer.get(), kBufferSize);
    if (n < 0) return CopyFailure::kRead;
    if (n == 0) return CopyFailure::kNone;
    if (!write_file(out, buffer.get(), static_cast<size_t>(n))) return CopyFailure::kWrite;
    *copied += static_cast<uint64_t>(n);
  }
}

}  // namespace

CopyFailure copy_to_end(int in, int out, uint64_t* copied) {
  *copied = 0;
  for (;;) {
    if (fault_injected(HostCall::kWrite)) {
      note_failure(errno);
      return CopyFailure::kWrite;
    }
    const ssize_t n = retry_interrupted([&] { return ::copy_file_range(in, nullptr, out, nullptr, kKernelStep, 0); });
    if (n > 0) {
      *copied += static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) return CopyFailure::kNone;
    // Refused before a byte was copied: the ordinary way goes on from the same positions.
    if (*copied == 0 && refused_by_kernel(errno)) return copy_by_buffer(in, out, copied);
    note_failure(errno);
    return CopyFailure::kWrite;
  }
}

}  // namespace hewcut::platform
