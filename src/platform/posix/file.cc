#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/fault_injection.h"
#include "platform/host_calls.h"
#include "platform/names.h"
#include "platform/posix/held_directory.h"
#include "platform/scratch.h"
#include "platform/write_refusals.h"

namespace hewcut::platform {

namespace {

int open_host(int directory, const std::string& path, int flags) {
  return retry_interrupted([&] {
    return fault_injected(HostCall::kOpen) ? -1 : ::openat(directory, path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  });
}

// Why a name cannot be written as a regular file, after the host refused it: what is in its
// place, where that is not an ordinary file.
int refuse_special(int directory, const std::string& path, int error) {
  struct stat st;
  if (::fstatat(directory, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return fail_with("it is a symbolic link");
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return fail_with("it is not a regular file");
  }
  return fail_with(error);
}

// A FIFO opened for reading only: the open waits until a writer opens it too.
int open_fifo(const std::string& path) {
  const int fd = retry_interrupted([&] {
    return fault_injected(HostCall::kOpen) ? -1 : ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) return fail_with(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail_with(EISDIR);
  }
  return fd;
}

// A name without a host path: the work file keeps the reason noted when it could not be made
// (its directory's); any other such name names no file.
int no_host_path(const std::string& name) { return is_scratch_name(name) ? -1 : fail_with(ENOENT); }

}  // namespace

int open_file(const std::string& name, OpenMode mode) {
  std::optional<std::string> path = host_path(name);
  if (!path) return no_host_path(name);
  const bool device = is_device_name(name);
  int flags = O_RDWR;
  // The devices open whatever they name, and are never created or truncated.
  // A file written is made in its directory as held for the run (held_directory.h), never
  // through a name of it that leads elsewhere meanwhile.
  InDirectory where;
  where.directory = AT_FDCWD;
  where.name = *path;
  if (mode == OpenMode::kWriteCreate && !device) {
    flags = O_WRONLY | O_CREAT | O_NOFOLLOW;
    if (!is_scratch_name(name) && !hold_directory_of(*path, &where)) return -1;
  }
  // A FIFO the run reads (a named pipe, a pipe under /dev/fd) is opened for reading only, and
  // the open waits for its writer as a reader's does: opened for writing too, the process would
  // be a writer of it itself, and its end would never come.
  struct stat before;
  if (mode == OpenMode::kRead && ::stat(path->c_str(), &before) == 0 && S_ISFIFO(before.st_mode)) return open_fifo(*path);
  int fd = open_host(where.directory, where.name, flags);
  int refused_write = 0;
  if (fd < 0 && mode == OpenMode::kRead && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
    refused_write = errno;
    fd = open_host(AT_FDCWD, *path, O_RDONLY);
  }
  if (fd < 0) {
    if (mode == OpenMode::kWriteCreate && (errno == ELOOP || errno == ENXIO)) return refuse_special(where.directory, where.name, errno);
    return fail_with(errno);
  }
  if (where.directory != AT_FDCWD && !directory_still_there(where)) {
    ::close(fd);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail_with(EISDIR);
  }
  if (mode == OpenMode::kRead && S_ISFIFO(st.st_mode)) {
    // It became one after it was looked at: it is not read as opened.
    ::close(fd);
    return fail_with("it was replaced by a FIFO while it was opened");
  }
  if (mode == OpenMode::kWriteCreate && !device && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail_with("it is not a regular file");
  }
  // Reads and writes wait as usual once the file is open.
  int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    int error = errno;
    ::close(fd);
    return fail_with(error);
  }
  if (refused_write != 0) refuse_writes(fd, refused_write);
  return fd;
}

bool replaceable_file(const std::string& name, bool* exists, FileIdentity* identity) {
  std::optional<std::string> path = host_path(name);
  if (!path) return no_host_path(name), false;
  // Opened as open_file would open it for writing, but never created: the same refusals.
  const int fd = retry_interrupted([&] { return ::open(path->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0) {
    if (errno == ENOENT) {
      *exists = false;
      return true;
    }
    if (errno == ELOOP || errno == ENXIO) return refuse_special(AT_FDCWD, *path, errno), false;
    return fail_with(errno), false;
  }
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!known) return fail_with(errno), false;
  if (S_ISDIR(st.st_mode)) return fail_with(EISDIR), false;
  if (!S_ISREG(st.st_mode)) return fail_with("it is not a regular file"), false;
  *exists = true;
  *identity = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool sync_file(int handle) {
  if (retry_interrupted([&] { return fault_injected(HostCall::kSync) ? -1 : ::fdatasync(handle); }) != 0) {
    return fail_with(errno), false;
  }
  return true;
}

void start_writing_out(int handle) { ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE); }

int64_t modified_microseconds(int handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
}

bool truncate_file(int handle) {
  // An empty file is only given the time of the change: emptied, a file system may write it
  // out when it is closed, as it would a file that is being replaced (ext4 does).
  struct stat st;
  if (::fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (::futimens(handle, times) != 0) return fail_with(errno), false;
    return true;
  }
  if (retry_interrupted([&] { return ::ftruncate(handle, 0); }) != 0) return fail_with(errno), false;
  return true;
}

bool cut_file(int handle, uint64_t size) {
  if (retry_interrupted([&] { return ::ftruncate(handle, static_cast<off_t>(size)); }) != 0) return fail_with(errno), false;
  return true;
}

int64_t read_file(int handle, void* data, size_t size) {
  const ssize_t n =
      retry_interrupted([&] { return fault_injected(HostCall::kRead) ? ssize_t{-1} : ::read(handle, data, size); });
  return n >= 0 ? n : fail_with(errno);
}

int64_t read_file_at(int handle, int64_t offset, void* data, size_t size) {
  const ssize_t n = retry_interrupted(
      [&] { return fault_injected(HostCall::kRead) ? ssize_t{-1} : ::pread(handle, data, size, static_cast<off_t>(offset)); });
  return n >= 0 ? n : fail_with(errno);
}

bool seek_file(int handle, int64_t offset) {
  if (offset < 0) return fail_with(EINVAL), false;
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) return fail_with(errno), false;
  return true;
}

int64_t tell_file(int handle) {
  off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0) return fail_with(errno);
  return static_cast<int64_t>(at);
}

int duplicate_standard_input() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  return fd >= 0 ? fd : fail_with(errno);
}

void enlarge_pipe_buffer(int handle) {
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (::fstat(handle, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(handle, F_SETPIPE_SZ, 1 << 20);
#else
  (void)handle;
#endif
}

void close_discarded(int handle) {
  forget_write_refusal(handle);
  fault_note_closed(handle);
  ::close(handle);
}

bool close_file(int handle) {
  forget_write_refusal(handle);
  fault_note_closed(handle);
  // A close interrupted by a signal has still released the handle on this host.
  if (fault_after(HostCall::kClose, ::close(handle)) != 0 && errno != EINTR) return fail_with(errno), false;
  return true;
}

}  // namespace hewcut::platform
