/*
 * Opens a path for reading, refuses what is not a regular file, and closes the descriptor when the
 * object goes.
 */
#include "platform/read_only_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/host_calls.h"

namespace hewcut::platform {

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ >= 0) ::close(handle_);
}

bool ReadOnlyFile::open(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, so the check below can turn
  // it away.
  const int fd = retry_interrupted([&] {
    return fault_injected(HostCall::kOpen) ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) {
    note_failure(errno);
    return false;
  }
  if (!regular_file_identity(fd, &identity_.device, &identity_.inode)) {
    ::close(fd);
    note_failure(EINVAL);
    return false;
  }
  handle_ = fd;
  return true;
}

int64_t ReadOnlyFile::read(void* data, size_t size) { return read_file(handle_, data, size); }

}  // namespace hewcut::platform
