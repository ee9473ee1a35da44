/*
 * Makes one work file in a new directory under the system's temporary directory when its path is
 * first asked for, and returns that same path until the file is removed. The flag `made` says
 * whether the stored paths name something to clean up. remove_scratch_from_signal takes no hold of
 * its own, since on_break calls it with break_lock already acquired.
 */
#include "platform/scratch.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/win32/breaks.h"
#include "platform/win32/host.h"
#include "platform/win32/unique_name.h"

namespace hewcut::platform {

namespace {

// Filled before `made` is set (breaks.h).
wchar_t directory_path[win32::kBreakPathSize];
wchar_t file_path[win32::kBreakPathSize];
volatile LONG made = 0;

// The file goes first because RemoveDirectoryW removes only an empty directory.
void remove_made() {
  ::DeleteFileW(file_path);  // already gone when the script deleted it
  ::RemoveDirectoryW(directory_path);
  made = 0;
}

}  // namespace

bool is_scratch_name(const std::string& name) { return name == "-.-"; }

std::optional<std::string> scratch_path() {
  if (made) return win32::narrow(file_path);
  win32::BreaksHeld held;
  wchar_t temporary[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
  if (length == 0 || length > MAX_PATH) {
    note_failure(ENOENT);
    return std::nullopt;
  }
  std::wstring directory;
  bool created = false;
  for (int i = 0; i < win32::kUniqueTries && !created; ++i) {
    directory = std::wstring(temporary, length) + L"hewcut-" + win32::unique_suffix();
    // A directory of the user's own, which no other run shares.
    created = ::CreateDirectoryW(directory.c_str(), nullptr) != 0;
    // Only a name already in use is worth another suffix; after any other error the loop ends with
    // that error still there to report.
    if (!created && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  if (!created) {
    // The reason names the temporary directory, which is the user's to mend, not the work file.
    const int error = win32::error_number(::GetLastError());
    // Static, so that the pointer given to note_failure stays valid after the return.
    static std::string reason;
    reason = "its directory cannot be made in " + win32::narrow(std::wstring(temporary, length)) + ": " +
             std::strerror(error);
    note_failure(reason.c_str());
    return std::nullopt;
  }
  // `made` is still 0 here, so the directory is removed directly from the local path.
  if (!win32::copy_break_path(directory_path, directory) || !win32::copy_break_path(file_path, directory + L"\\-.-")) {
    ::RemoveDirectoryW(directory.c_str());
    note_failure(ENAMETOOLONG);
    return std::nullopt;
  }
  // Set before the file exists, so that a break from here on also removes the directory; deleting
  // a missing file does no harm.
  made = 1;
  HANDLE h = fault_injected(HostCall::kOpen) ? INVALID_HANDLE_VALUE
                                             : ::CreateFileW(file_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Read before remove_made, whose own calls can overwrite the last error.
    const DWORD error = ::GetLastError();
    remove_made();
    note_failure(win32::error_number(error));
    return std::nullopt;
  }
  ::CloseHandle(h);
  return win32::narrow(file_path);
}

void remove_scratch() {
  if (!made) return;
  win32::BreaksHeld held;
  remove_made();
}

void remove_scratch_from_signal() {
  if (made) remove_made();
}

}  // namespace hewcut::platform
