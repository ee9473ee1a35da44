#include "platform/copy.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/vfs.h>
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

bool copies_through_pipe(int out, int64_t in_at, int64_t out_at) {
  if (pages_differ(in_at, out_at)) return true;
  struct statfs fs;
  if (::fstatfs(out, &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9123683E:  // btrfs
    case 0x58465342:  // xfs
      return false;
    default:
      return true;
  }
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

namespace {

// The loop of both copies: `step` asks the host to move up to a count of bytes onto `out` and
// returns what the call returns. A refusal before the first byte (a pipe where a file must be
// among them) leaves the copy to the ordinary way; a failure after it is a failed write.
template <typename Step>
CopyFailure copy_by_steps(int out, uint64_t size, uint64_t* copied, Step step) {
  *copied = 0;
  while (*copied < size) {
    if (fault_injected(HostCall::kWrite) || fault_injected_into(out)) {
      note_failure(errno);
      return CopyFailure::kWrite;
    }
    const uint64_t left = size - *copied;
    const ssize_t n = step(static_cast<size_t>(left < kKernelStep ? left : kKernelStep));
    if (n > 0) {
      *copied += static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) break;  // the end of the input
    if (*copied == 0 && (refused_by_kernel(errno) || errno == ESPIPE)) return CopyFailure::kRefused;
    note_failure(errno);
    return CopyFailure::kWrite;
  }
  return CopyFailure::kNone;
}

}  // namespace

CopyFailure copy_in_kernel(int in, int64_t from, int out, uint64_t size, uint64_t* copied) {
  loff_t at = from;
  // Through the run's pipe, but where the file system copies by reference.
  static SplicePipe pipe;
  const off_t out_at = ::lseek(out, 0, SEEK_CUR);
  const bool by_pipe = out_at >= 0 && copies_through_pipe(out, from, out_at) && pipe.open();
  return copy_by_steps(out, size, copied, [&](size_t step) {
    return by_pipe ? splice_round(pipe, in, &at, out, nullptr, step)
                   : retry_interrupted([&] { return ::copy_file_range(in, &at, out, nullptr, step, 0); });
  });
}

CopyFailure splice_to_file(int in, int out, uint64_t size, uint64_t* copied) {
  return copy_by_steps(out, size, copied, [&](size_t step) {
    return retry_interrupted([&] { return ::splice(in, nullptr, out, nullptr, step, SPLICE_F_MOVE | SPLICE_F_MORE); });
  });
}

}  // namespace hewcut::platform
