/*
 * Opens an existing file for reading through a descriptor that the object owns and closes when
 * destroyed. The descriptor is kept only after regular_file_identity has accepted it and filled
 * identity_, so read belongs after an open that returned true.
 */
#include "platform/read_only_file.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/fault_injection.h"
#include "platform/win32/host.h"

namespace hewcut::platform {

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ >= 0) ::_close(handle_);
}

bool ReadOnlyFile::open(const std::string& path) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (!fault_injected(HostCall::kOpen)) {
    // Sharing delete access lets others rename or delete the file while it is held open here.
    h = ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
  } else {
    ::SetLastError(ERROR_ACCESS_DENIED);
  }
  if (h == INVALID_HANDLE_VALUE) {
    win32::fail_with_system_error();
    return false;
  }
  const int fd = win32::layer_handle(h);
  if (fd < 0) {
    note_failure(EMFILE);
    return false;
  }
  if (!regular_file_identity(fd, &identity_.device, &identity_.inode)) {
    ::_close(fd);
    note_failure(EINVAL);
    return false;
  }
  handle_ = fd;
  return true;
}

int64_t ReadOnlyFile::read(void* data, size_t size) { return read_file(handle_, data, size); }

}  // namespace hewcut::platform
