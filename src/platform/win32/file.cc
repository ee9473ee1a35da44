/*
 * Opens, reads, positions, cuts and closes files with the system's own calls, while callers hold C
 * library descriptors. open_file checks a system handle and wraps it in a descriptor; the later
 * calls fetch the system handle back from that descriptor. A descriptor has one file position, so
 * the calls that must move it for their own work save it first and put it back. A failed open,
 * read or seek notes its reason and returns -1 or false.
 */
#include "platform/file.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/fault_injection.h"
#include "platform/host_calls.h"
#include "platform/names.h"
#include "platform/scratch.h"
#include "platform/win32/host.h"
#include "platform/write_refusals.h"

namespace hewcut::platform {

namespace {

// Two streams may open one file, and a file may be renamed or deleted while it is open, as
// on the other hosts.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An injected fault sets the last error as a failed CreateFileW would, so open_file handles both
// alike, its second try for reading included.
HANDLE open_host(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
  if (fault_injected(HostCall::kOpen)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

bool is_disk_file(HANDLE h) { return ::GetFileType(h) == FILE_TYPE_DISK; }

// A name without a host path: the work file keeps the reason noted when it could not be made
// (its directory's); any other such name names no file.
int no_host_path(const std::string& name) { return is_scratch_name(name) ? -1 : fail_with(ENOENT); }

}  // namespace

// Returns a descriptor that the caller must close, or -1. Devices skip the directory check and the
// checks on a file to be written.
int open_file(const std::string& name, OpenMode mode) {
  std::optional<std::string> path = host_path(name);
  if (!path) return no_host_path(name);
  const bool device = is_device_name(name);
  // The console is two devices here, its input and its output.
  if (device && same_ignoring_case(*path, "con")) *path = mode == OpenMode::kWriteCreate ? "CONOUT$" : "CONIN$";
  const std::wstring wide = win32::widen(*path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // Asked before the open, because CreateFileW refuses a directory with "access denied", which
  // would be reported as EACCES instead of EISDIR.
  if (!device && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fail_with(EISDIR);
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  int refused_write = 0;
  // OPEN_ALWAYS makes a missing file but keeps the contents of one that exists, so a file refused
  // below has lost nothing.
  if (mode == OpenMode::kWriteCreate && !device) {
    // A reparse point (a symbolic link, a junction) is opened itself, and refused below.
    h = open_host(wide, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
  } else {
    // Even kRead asks for write access first. Only "access denied" leads to the second try with
    // reading alone; a sharing violation fails at once, though it too is told as EACCES. The
    // reason is kept until there is a descriptor to attach it to.
    h = open_host(wide, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE && mode == OpenMode::kRead && ::GetLastError() == ERROR_ACCESS_DENIED) {
      refused_write = EACCES;
      h = open_host(wide, GENERIC_READ, OPEN_EXISTING, 0);
    }
  }
  if (h == INVALID_HANDLE_VALUE) return win32::fail_with_system_error();
  if (mode == OpenMode::kWriteCreate && !device) {
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    const char* refusal = nullptr;
    // The order matters: info is filled only when known is true, so its attributes may be looked
    // at only after this test.
    if (!known || !is_disk_file(h)) {
      refusal = "it is not a regular file";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      refusal = "it is a symbolic link";
    }
    if (refusal != nullptr) {
      ::CloseHandle(h);
      return fail_with(refusal);
    }
  }
  // No CloseHandle on failure here: layer_handle has already closed h.
  const int fd = win32::layer_handle(h);
  if (fd < 0) return fail_with(EMFILE);
  if (refused_write != 0) refuse_writes(fd, refused_write);
  return fd;
}

// Tells whether a name can be written over. A refusal returns false and leaves both results
// untouched; a missing file sets only *exists, and *identity is filled only for a file that is
// there.
bool replaceable_file(const std::string& name, bool* exists, FileIdentity* identity) {
  std::optional<std::string> path = host_path(name);
  // The comma drops the call's int result, because its -1 would turn into true in a function that
  // returns bool.
  if (!path) return no_host_path(name), false;
  const std::wstring wide = win32::widen(*path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Any other error falls through to the open below, which then decides and reports the reason.
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      *exists = false;
      return true;
    }
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fail_with(EISDIR), false;
  }
  // Opened as open_file would open it for writing, so that the refusals are the same; a file
  // that the open made after all (the name was gone meanwhile) goes again.
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::fail_with_system_error(), false;
  // With OPEN_ALWAYS a successful open still sets the last error, to ERROR_ALREADY_EXISTS when the
  // file was there. It has to be read before another system call replaces it.
  const bool made = ::GetLastError() != ERROR_ALREADY_EXISTS;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = is_disk_file(h) && ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (!known) return fail_with("it is not a regular file"), false;
  if (made) {
    ::DeleteFileW(wide.c_str());
    *exists = false;
    return true;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return fail_with("it is a symbolic link"), false;
  *exists = true;
  *identity = FileIdentity{info.dwVolumeSerialNumber,
                           (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

bool sync_file(int handle) {
  if (fault_injected(HostCall::kSync)) return note_failure(EIO), false;
  if (!::FlushFileBuffers(win32::system_handle(handle))) return win32::fail_with_system_error(), false;
  return true;
}

// Does nothing here: written data goes out when the system chooses, or when sync_file flushes it.
void start_writing_out(int) {}

int64_t modified_microseconds(int handle) {
  FILETIME written;
  if (!::GetFileTime(win32::system_handle(handle), nullptr, nullptr, &written)) return 0;
  // 100-nanosecond steps since 1601.
  const uint64_t steps = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  constexpr uint64_t kFrom1601To1970 = 116444736000000000ull;
  // Ten steps make a microsecond, so 25 steps past the start of 1970 give 2. Earlier times give 0,
  // as the unsigned subtraction would wrap; a failed GetFileTime gives 0 too.
  return steps < kFrom1601To1970 ? 0 : static_cast<int64_t>((steps - kFrom1601To1970) / 10);
}

bool truncate_file(int handle) {
  HANDLE h = win32::system_handle(handle);
  LARGE_INTEGER size;
  if (::GetFileSizeEx(h, &size) && size.QuadPart == 0) {
    // Already empty: only the time of the change, as emptying it would set.
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    if (!::SetFileTime(h, nullptr, nullptr, &now)) return win32::fail_with_system_error(), false;
    return true;
  }
  LARGE_INTEGER at{};
  LARGE_INTEGER zero{};
  // SetEndOfFile cuts at the current position, so the position is saved, moved to the start and
  // put back afterwards.
  if (!::SetFilePointerEx(h, zero, &at, FILE_CURRENT) || !::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(h) || !::SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
    return win32::fail_with_system_error(), false;
  }
  return true;
}

// Sets the file's length to size; a size past the end lengthens it. The position is kept even
// where it now lies beyond the end: cut to 100 bytes with the position at 250, the file grows
// again at the next write there.
bool cut_file(int handle, uint64_t size) {
  HANDLE h = win32::system_handle(handle);
  LARGE_INTEGER at;
  LARGE_INTEGER zero{};
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(h, zero, &at, FILE_CURRENT) || !::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(h) || !::SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
    return win32::fail_with_system_error(), false;
  }
  return true;
}

int64_t read_file(int handle, void* data, size_t size) {
  if (fault_injected(HostCall::kRead)) return fail_with(errno);
  DWORD n = 0;
  // The count is a 32-bit DWORD: without the cap a size of 0x100000010 would shrink to 16. A
  // caller that asks for more gets a short count and must read on.
  const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(win32::system_handle(handle), data, asked, &n, nullptr)) {
    // The writer of a pipe went away: the end of the input.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return win32::fail_with_system_error();
  }
  return static_cast<int64_t>(n);
}

// Moves the shared position and puts it back, so two threads must not use one handle at the same
// time. When the way back fails the result is -1, even if the data was read.
int64_t read_file_at(int handle, int64_t offset, void* data, size_t size) {
  const int64_t at = tell_file(handle);
  if (at < 0 || !seek_file(handle, offset)) return -1;
  const int64_t n = read_file(handle, data, size);
  if (!seek_file(handle, at)) return -1;
  return n;
}

// A position past the end is accepted; the file grows only when something is written there.
bool seek_file(int handle, int64_t offset) {
  if (offset < 0) return fail_with(EINVAL), false;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  if (!::SetFilePointerEx(win32::system_handle(handle), to, nullptr, FILE_BEGIN)) {
    return win32::fail_with_system_error(), false;
  }
  return true;
}

int64_t tell_file(int handle) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  // A move by zero bytes changes nothing and reports the position.
  if (!::SetFilePointerEx(win32::system_handle(handle), zero, &at, FILE_CURRENT)) {
    return win32::fail_with_system_error();
  }
  return at.QuadPart;
}

// The copy can be closed without closing the process's standard input, but both share one file
// position.
int duplicate_standard_input() {
  HANDLE copy = INVALID_HANDLE_VALUE;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, ::GetStdHandle(STD_INPUT_HANDLE), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return win32::fail_with_system_error();
  }
  const int fd = win32::layer_handle(copy);
  return fd >= 0 ? fd : fail_with(EMFILE);
}

void enlarge_pipe_buffer(int) {}

// The refusal is forgotten before the close, because the descriptor's number may be given to
// another file as soon as it is free. close_file keeps the same order.
void close_discarded(int handle) {
  forget_write_refusal(handle);
  ::_close(handle);
}

bool close_file(int handle) {
  forget_write_refusal(handle);
  // An errno of 0 is replaced by EIO, so that a failed close does not report success as its
  // reason.
  if (fault_after(HostCall::kClose, ::_close(handle)) != 0) return fail_with(errno == 0 ? EIO : errno), false;
  return true;
}

// Uses the same two values as replaceable_file, so the identities can be compared. Index parts 1
// and 5 give 0x100000005. False, with nothing noted, for pipes, consoles and directories.
bool regular_file_identity(int handle, uint64_t* device, uint64_t* inode) {
  HANDLE h = win32::system_handle(handle);
  BY_HANDLE_FILE_INFORMATION info;
  if (!is_disk_file(h) || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  // A file's identity here: the volume's serial number and the file's index on it.
  *device = info.dwVolumeSerialNumber;
  *inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

int64_t regular_file_size(int handle) {
  HANDLE h = win32::system_handle(handle);
  LARGE_INTEGER size;
  if (!is_disk_file(h) || !::GetFileSizeEx(h, &size)) return -1;
  return size.QuadPart;
}

}  // namespace hewcut::platform
