#include "platform/console.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace hewcut::platform {

bool write_stdout(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void exit_process(int status) { std::_Exit(status); }

}  // namespace hewcut::platform
