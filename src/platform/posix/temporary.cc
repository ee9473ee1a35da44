#include "platform/temporary.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_calls.h"
#include "platform/posix/signals.h"

namespace hewcut::platform {

namespace {

// The path lives in a static buffer, filled before `made` is set, so that the break handler
// can remove the file without allocating.
constexpr size_t kPathSize = 4096 + 32;
char temporary_path[kPathSize];
volatile sig_atomic_t made = 0;

}  // namespace

std::optional<int> make_temporary_beside(const std::string& target) {
  BreakSignalsHeld held;
  remove_temporary_from_signal();
  const size_t slash = target.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string pattern = directory + "." + file + ".hewcut-XXXXXX";
  if (pattern.size() + 1 > kPathSize) {
    note_failure(ENAMETOOLONG);
    return std::nullopt;
  }
  std::memcpy(temporary_path, pattern.c_str(), pattern.size() + 1);
  if (fault_injected(HostCall::kOpen)) {
    note_failure(errno);
    return std::nullopt;
  }
  // mkstemp makes a new file of a name no other has, for its owner only; it then gets the
  // permissions of any new file.
  const int fd = ::mkstemp(temporary_path);
  if (fd < 0) {
    note_failure(errno);
    return std::nullopt;
  }
  made = 1;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return fd;
}

std::optional<int> make_part_beside(const std::string& target) {
  BreakSignalsHeld held;
  remove_temporary_from_signal();
  const size_t slash = target.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string path = directory + part_file_name(file);
  if (path.size() + 1 > kPathSize) {
    note_failure(ENAMETOOLONG);
    return std::nullopt;
  }
  std::memcpy(temporary_path, path.c_str(), path.size() + 1);
  if (fault_injected(HostCall::kOpen)) {
    note_failure(errno);
    return std::nullopt;
  }
  // What an earlier run left under the name goes first; the new file is made only where no
  // other is, and never through a link that appeared meanwhile.
  if (::unlink(temporary_path) != 0 && errno != ENOENT) {
    note_failure(errno);
    return std::nullopt;
  }
  const int fd = retry_interrupted(
      [] { return ::open(temporary_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
  if (fd < 0) {
    note_failure(errno);
    return std::nullopt;
  }
  made = 1;
  return fd;
}

bool put_temporary_in_place(const std::string& target, bool replace) {
  BreakSignalsHeld held;
  if (!made) {
    note_failure(ENOENT);
    return false;
  }
  int result;
  if (fault_injected(HostCall::kRename)) {
    result = -1;
  } else if (replace) {
    result = ::rename(temporary_path, target.c_str());
  } else {
    // Refused where the name exists, so no file that appeared meanwhile is replaced; where the
    // file system has no such rename, a link fails alike.
    result = ::renameat2(AT_FDCWD, temporary_path, AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      result = ::link(temporary_path, target.c_str());
      if (result == 0) ::unlink(temporary_path);
    }
  }
  if (result != 0) {
    const int error = errno;
    ::unlink(temporary_path);
    made = 0;
    note_failure(error);
    return false;
  }
  made = 0;
  return true;
}

void remove_temporary() {
  BreakSignalsHeld held;
  remove_temporary_from_signal();
}

void remove_temporary_from_signal() {
  if (!made) return;
  ::unlink(temporary_path);
  made = 0;
}

}  // namespace hewcut::platform
