/*
 * Keeps a process-wide list of open directory handles, each with the path it was opened by and its
 * device and inode. hold_directory_of splits a path, finds or adds the entry and hands out its
 * handle; directory_still_there then looks the path up again and compares identities. The list
 * owns the handles, so an InDirectory is good only until release_held_directories.
 */
#include "platform/posix/held_directory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_calls.h"

namespace hewcut::platform {

namespace {

#ifdef O_PATH
constexpr int kHoldFlags = O_PATH;
#else
constexpr int kHoldFlags = O_RDONLY;
#endif

struct Held {
  std::string path;
  int handle = -1;
  FileIdentity identity;
  FileIdentity working;  // for a relative path: the working directory it was opened from
};

bool identity_of(const char* path, FileIdentity* identity) {
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

// Few: a run writes in one directory or two.
std::vector<Held>& held() {
  static std::vector<Held> directories;
  return directories;
}

std::string replaced(const std::string& path) {
  return "the directory " + path + " was replaced while the run wrote in it";
}

}  // namespace

bool hold_directory_of(const std::string& path, InDirectory* where) {
  // "out/a.001" gives "out" and "a.001", "/a.001" gives "/" and "a.001", and a bare "a.001" gives
  // ".".
  const size_t slash = path.find_last_of('/');
  where->name = slash == std::string::npos ? path : path.substr(slash + 1);
  where->directory_path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // A relative path is the directory of that name in the working directory of the moment.
  FileIdentity working;
  if (where->directory_path[0] != '/' && !identity_of(".", &working)) return note_failure(errno), false;
  for (const Held& h : held()) {
    // After a change of working directory the same relative path means another directory, so it
    // gets an entry of its own.
    if (h.path != where->directory_path || h.working != working) continue;
    where->directory = h.handle;
    return directory_still_there(*where);
  }
  // Held as a place only: a directory the process may write in but not list is held too.
  const int fd = retry_interrupted(
      [&] { return ::open(where->directory_path.c_str(), kHoldFlags | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return note_failure(errno), false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first, since close may change errno.
    const int error = errno;
    ::close(fd);
    return note_failure(error), false;
  }
  held().push_back(
      {where->directory_path, fd, {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, working});
  where->directory = fd;
  return true;
}

bool directory_still_there(const InDirectory& where) {
  for (const Held& h : held()) {
    if (h.handle != where.directory) continue;
    FileIdentity now;
    if (identity_of(h.path.c_str(), &now) && now == h.identity) return true;
    // Static because note_failure is given a pointer into the text, which must outlast this call;
    // the next replacement overwrites it.
    static std::string reason;
    reason = replaced(h.path);
    return note_failure(reason.c_str()), false;
  }
  // The handle is not in the list, as after a release.
  return note_failure(EBADF), false;
}

bool sync_directory(const InDirectory& where) {
  // A handle opened with O_PATH cannot be given to fsync, so the directory is opened again for
  // reading, relative to the handle and not by its name.
  const int fd = retry_interrupted([&] { return ::openat(where.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return note_failure(errno), false;
  const bool synced = retry_interrupted([&] { return fault_injected(HostCall::kSync) ? -1 : ::fsync(fd); }) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced) return note_failure(error), false;
  return true;
}

void release_held_directories() {
  for (const Held& h : held()) ::close(h.handle);
  // Emptied, so that the next hold opens its directory anew and finds no closed handle.
  held().clear();
}

}  // namespace hewcut::platform
