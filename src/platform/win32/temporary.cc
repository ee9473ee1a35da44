#include "platform/temporary.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/win32/breaks.h"
#include "platform/win32/host.h"
#include "platform/win32/unique_name.h"

namespace hewcut::platform {

namespace {

// Filled before `made` is set (breaks.h).
wchar_t temporary_path[win32::kBreakPathSize];
volatile LONG made = 0;

// The directories that temporary files are made in, opened the first time and held for the
// run without letting others delete them: while held, a directory can be neither renamed away
// nor replaced by a link, so every file of the run is made and renamed where the first was.
struct HeldDirectory {
  std::wstring path;
  HANDLE handle;
};
std::vector<HeldDirectory>& held_directories() {
  static std::vector<HeldDirectory> held;
  return held;
}

bool hold_directory(const std::string& directory) {
  const std::wstring path = directory.empty() ? L"." : win32::widen(directory);
  for (const HeldDirectory& h : held_directories()) {
    if (h.path == path) return true;
  }
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return win32::fail_with_system_error(), false;
  held_directories().push_back({path, handle});
  return true;
}

// The file just made at temporary_path, as the layer's handle (the break handler removes it
// from now on); nothing, the reason noted, where it was not made or has no handle.
std::optional<int> take_made(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) {
    win32::fail_with_system_error();
    return std::nullopt;
  }
  made = 1;
  const int fd = win32::layer_handle(h);
  if (fd < 0) {
    ::DeleteFileW(temporary_path);
    made = 0;
    note_failure(EMFILE);
    return std::nullopt;
  }
  return fd;
}

// Where a file beside `target` is made: the temporary file of an earlier call is removed
// first, `target`'s directory (with its separator) and file name are told apart, and the
// directory is held for the run. False when it cannot be held.
bool take_place_beside(const std::string& target, std::string* directory, std::string* file) {
  remove_temporary_from_signal();
  const size_t slash = target.find_last_of("/\\");
  *directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  *file = slash == std::string::npos ? target : target.substr(slash + 1);
  return hold_directory(*directory);
}

}  // namespace

std::optional<int> make_temporary_beside(const std::string& target) {
  win32::BreaksHeld held;
  std::string directory, file;
  if (!take_place_beside(target, &directory, &file)) return std::nullopt;
  if (fault_injected(HostCall::kOpen)) {
    note_failure(errno);
    return std::nullopt;
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int i = 0; i < win32::kUniqueTries && h == INVALID_HANDLE_VALUE; ++i) {
    const std::wstring path = win32::widen(directory + "." + file + ".hewcut-") + win32::unique_suffix();
    if (!win32::copy_break_path(temporary_path, path)) {
      note_failure(ENAMETOOLONG);
      return std::nullopt;
    }
    h = ::CreateFileW(temporary_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return take_made(h);
}

std::optional<int> make_part_beside(const std::string& target) {
  win32::BreaksHeld held;
  std::string directory, file;
  if (!take_place_beside(target, &directory, &file)) return std::nullopt;
  if (!win32::copy_break_path(temporary_path, win32::widen(directory + part_file_name(file)))) {
    note_failure(ENAMETOOLONG);
    return std::nullopt;
  }
  if (fault_injected(HostCall::kOpen)) {
    note_failure(errno);
    return std::nullopt;
  }
  // What an earlier run left under the name goes first (a reparse point is removed itself);
  // the new file is made only where no other is. A directory of that name stays.
  const DWORD attributes = ::GetFileAttributesW(temporary_path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    note_failure(EISDIR);
    return std::nullopt;
  }
  if (!::DeleteFileW(temporary_path) && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
      ::GetLastError() != ERROR_PATH_NOT_FOUND) {
    win32::fail_with_system_error();
    return std::nullopt;
  }
  HANDLE h = ::CreateFileW(temporary_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, 0, nullptr);
  return take_made(h);
}

bool put_temporary_in_place(const std::string& target, bool replace, Durability durability) {
  win32::BreaksHeld held;
  if (!made) {
    note_failure(ENOENT);
    return false;
  }
  // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that exists, so no file that
  // appeared meanwhile is replaced. MOVEFILE_WRITE_THROUGH returns once the new name is on the
  // disk.
  const bool injected = fault_injected(HostCall::kRename);
  const DWORD flags = (replace ? MOVEFILE_REPLACE_EXISTING : 0) |
                      (durability == Durability::kNameSynced ? MOVEFILE_WRITE_THROUGH : 0);
  const bool moved = !injected && ::MoveFileExW(temporary_path, win32::widen(target).c_str(), flags) != 0;
  if (!moved) {
    const int error = injected ? EIO : win32::error_number(::GetLastError());
    ::DeleteFileW(temporary_path);
    made = 0;
    note_failure(error);
    return false;
  }
  made = 0;
  return true;
}

void forget_directories() {
  for (const HeldDirectory& h : held_directories()) ::CloseHandle(h.handle);
  held_directories().clear();
}

void remove_temporary() {
  win32::BreaksHeld held;
  remove_temporary_from_signal();
}

void remove_temporary_from_signal() {
  if (!made) return;
  ::DeleteFileW(temporary_path);
  made = 0;
}

// The Windows program copies no pieces ahead (its kernel makes no copy between two files for
// it) and makes no recovery pieces: no part file is made ahead or held, and there is none to
// take or remove.
std::optional<int> make_part_ahead(const std::string&, int*) {
  note_failure(ENOSYS);
  return std::nullopt;
}
std::optional<int> make_part_held(const std::string&, int*) {
  note_failure(ENOSYS);
  return std::nullopt;
}
bool take_part_ahead(int) {
  note_failure(ENOENT);
  return false;
}
void remove_part_ahead(int) {}
void remove_parts_ahead() {}
void remove_parts_ahead_from_signal() {}

}  // namespace hewcut::platform
