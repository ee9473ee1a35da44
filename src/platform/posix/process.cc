#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "platform/console.h"
#include "platform/host_calls.h"

namespace hewcut::platform {

namespace {

bool descriptor_is_open(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

// Gives a closed standard descriptor the null device. The lowest free number is the one
// asked for when the lower ones are open, which holds as they are filled in order; a host
// that still hands out another number gets it moved into place.
bool fill_with_null_device(int descriptor) {
  const int fd = retry_interrupted([] { return ::open("/dev/null", O_RDWR); });
  if (fd < 0) return false;
  if (fd == descriptor) return true;
  const bool moved = ::dup2(fd, descriptor) == descriptor;
  ::close(fd);
  return moved;
}

}  // namespace

void start_process() {
  for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (descriptor_is_open(descriptor)) continue;
    if (!fill_with_null_device(descriptor)) {
      // Nothing may be opened while a standard number is free; standard error, when it is
      // open, says why the program did not start.
      if (descriptor_is_open(STDERR_FILENO)) {
        std::string message = "Error in opening /dev/null for a closed standard descriptor";
        message += line_end_bytes(kConsoleLineEnd);
        write_stderr(message.data(), message.size());
      }
      std::_Exit(1);
    }
  }
  // Past the file-size limit the write fails with EFBIG and the run reports it as any failed
  // write, instead of the process dying with a piece cut short and no word said.
  ::signal(SIGXFSZ, SIG_IGN);
  // The console's character set is the one the process was started with.
  console_is_utf8();
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace hewcut::platform
