#include "platform/copy.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_calls.h"
#include "platform/posix/splice_pipe.h"

namespace hewcut::platform {

namespace {

constexpr uint64_t kKernelStep = uint64_t{1} << 30;  // bytes asked of one copy_file_range

// The errors with which a kernel refuses the copy itself: the ordinary way can still copy.
bool refused_by_kernel(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
         error == ETXTBSY || error == EPERM;
}

constexpr int kPipeSize = 1 << 20;

}  // namespace

bool SplicePipe::open() {
  if (read >= 0) return true;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  read = ends[0];
  write = ends[1];
  const int got = ::fcntl(write, F_SETPIPE_SZ, kPipeSize);
  size = got > 0 ? got : 65536;
  return true;
}

void SplicePipe::close() {
  if (read >= 0) ::close(read);
  if (write >= 0) ::close(write);
  read = write = -1;
}

ssize_t splice_round(SplicePipe& pipe, int in, loff_t* in_at, int out, loff_t* out_at, size_t most) {
  const size_t asked = most < static_cast<size_t>(pipe.size) ? most : static_cast<size_t>(pipe.size);
  const ssize_t got = retry_interrupted([&] { return ::splice(in, in_at, pipe.write, nullptr, asked, SPLICE_F_MOVE); });
  if (got < 0) pipe.close();
  if (got <= 0) return got;
  ssize_t moved = 0;
  while (moved < got) {
    const ssize_t n = retry_interrupted(
        [&] { return ::splice(pipe.read, nullptr, out, out_at, static_cast<size_t>(got - moved), SPLICE_F_MOVE); });
    if (n <= 0) {
      if (n == 0) errno = EIO;
      pipe.close();
      return -1;
    }
    moved += n;
  }
  return got;
}

CopyFailure copy_in_kernel(int in, int64_t from, int out, uint64_t size, uint64_t* copied) {
  *copied = 0;
  loff_t at = from;
  // Where the offsets lie at different places in their pages, through the run's pipe.
  static SplicePipe pipe;
  const off_t out_at = ::lseek(out, 0, SEEK_CUR);
  const bool by_pipe = out_at >= 0 && pages_differ(from, out_at) && pipe.open();
  while (*copied < size) {
    if (fault_injected(HostCall::kWrite) || fault_injected_into(out)) {
      note_failure(errno);
      return CopyFailure::kWrite;
    }
    const uint64_t left = size - *copied;
    const size_t step = static_cast<size_t>(left < kKernelStep ? left : kKernelStep);
    const ssize_t n = by_pipe ? splice_round(pipe, in, &at, out, nullptr, step)
                              : retry_interrupted([&] { return ::copy_file_range(in, &at, out, nullptr, step, 0); });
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
