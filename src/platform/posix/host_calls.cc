/*
 * Writes a whole buffer to a descriptor, with failures put in where the caller asks for them, and
 * tells whether a path leads to an ordinary file or to a directory, links followed.
 */
#include "platform/host_calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"

namespace hewcut::platform {

bool write_all(int descriptor, const void* data, size_t size, WriteFaults faults) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = retry_interrupted([&] {
      return faults == WriteFaults::kInjected && (fault_injected(HostCall::kWrite) || fault_injected_into(descriptor))
                 ? ssize_t{-1}
                 : ::write(descriptor, p, size);
    });
    if (n < 0) return false;
    // A write that takes nothing and gives no error would repeat forever, so it ends here as a
    // full device.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool is_regular_path(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory_path(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace hewcut::platform
