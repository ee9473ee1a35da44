#include "platform/scratch.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_calls.h"
#include "platform/names.h"
#include "platform/posix/signals.h"

namespace hewcut::platform {

namespace {

// The paths live in static buffers, filled before `made` is set, so that the break handler
// can remove them without allocating.
constexpr size_t kPathSize = 4096;
constexpr char kFileName[] = "/-.-";
char directory_path[kPathSize];
char file_path[kPathSize];
volatile sig_atomic_t made = 0;

void remove_made() {
  ::unlink(file_path);  // already gone when the script deleted it
  ::rmdir(directory_path);
  made = 0;
}

}  // namespace

bool is_scratch_name(const std::string& name) { return name == "-.-"; }

std::optional<std::string> scratch_path() {
  if (made) return std::string(file_path);
  BreakSignalsHeld held;
  const char* from_environment = std::getenv("TMPDIR");
  const bool named = from_environment && *from_environment;
  const std::string base = named ? from_environment : "/tmp";
  const std::string directory = join_path(base, "hewcut-XXXXXX");
  if (directory.size() + sizeof kFileName > kPathSize) {
    note_failure(ENAMETOOLONG);
    return std::nullopt;
  }
  std::memcpy(directory_path, directory.c_str(), directory.size() + 1);
  // mkdtemp makes a new directory of a name no other has, readable by its owner only.
  if (!::mkdtemp(directory_path)) {
    // The reason names the temporary directory, which is the user's to mend, not the work file.
    const int error = errno;
    static std::string reason;
    reason = std::string("its directory cannot be made in ") + (named ? "TMPDIR " : "") + base + ": " + std::strerror(error);
    note_failure(reason.c_str());
    return std::nullopt;
  }
  std::memcpy(file_path, directory_path, directory.size());
  std::memcpy(file_path + directory.size(), kFileName, sizeof kFileName);
  made = 1;
  const int fd = retry_interrupted([] {
    return fault_injected(HostCall::kOpen) ? -1
                                           : ::open(file_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  });
  if (fd < 0) {
    const int error = errno;
    remove_made();
    note_failure(error);
    return std::nullopt;
  }
  ::close(fd);
  return std::string(file_path);
}

void remove_scratch() {
  if (!made) return;
  BreakSignalsHeld held;
  remove_made();
}

void remove_scratch_from_signal() {
  if (made) remove_made();
}

}  // namespace hewcut::platform
