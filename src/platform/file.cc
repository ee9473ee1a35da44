/*
 * Carries file work by handle to the POSIX calls and keeps the errno of a failure for last_error.
 * A name goes through host_path, then open and a check that refuses directories; the descriptor
 * that comes out is what the other calls take. Opens, reads and writes start over on EINTR, so a
 * signal is no failure to the caller.
 */
#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/names.h"

namespace hewcut::platform {

namespace {
// Kept apart from errno, which later host calls may overwrite. It is per thread, so the reason
// must be asked for on the thread whose call failed.
thread_local int saved_errno = 0;

int fail_with(int error) {
  saved_errno = error;
  return -1;
}
}  // namespace

int open_file(const std::string& name, OpenMode mode) {
  std::optional<std::string> path = host_path(name);
  if (!path) return fail_with(ENOENT);
  int flags = O_CLOEXEC | (mode == OpenMode::kReadWrite ? O_RDWR : (O_WRONLY | O_CREAT | O_TRUNC));
  // The devices open whatever they name, and are never created or truncated.
  if (is_device_name(name)) flags = O_CLOEXEC | O_RDWR;
  int fd;
  do {
    fd = fault_injected(HostCall::kOpen) ? -1 : ::open(path->c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail_with(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail_with(EISDIR);
  }
  return fd;
}

int64_t read_file(int handle, void* data, size_t size) {
  for (;;) {
    ssize_t n = fault_injected(HostCall::kRead) ? -1 : ::read(handle, data, size);
    if (n >= 0) return n;
    if (errno != EINTR) return fail_with(errno);
  }
}

bool write_file(int handle, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  // After a short write the rest follows: 4096 taken of 10000 leaves 5904 for the next round.
  while (size > 0) {
    ssize_t n = fault_injected(HostCall::kWrite) ? -1 : ::write(handle, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_with(errno);
      return false;
    }
    // Nothing taken with bytes left could repeat without end, so it counts as a full disk.
    if (n == 0) {
      fail_with(ENOSPC);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool seek_file(int handle, int64_t offset) {
  // The comma drops fail_with's -1, which as a bool would be true.
  if (offset < 0) return fail_with(EINVAL), false;
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) return fail_with(errno), false;
  return true;
}

int64_t tell_file(int handle) {
  off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0) return fail_with(errno);
  return static_cast<int64_t>(at);
}

bool close_file(int handle) {
  // A close interrupted by a signal has still released the handle on this host.
  if (fault_after(HostCall::kClose, ::close(handle)) != 0 && errno != EINTR) return fail_with(errno), false;
  return true;
}

void note_failure(int error) { saved_errno = error; }

std::string last_error() { return std::strerror(saved_errno); }

}  // namespace hewcut::platform
