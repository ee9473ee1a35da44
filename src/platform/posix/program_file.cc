/*
 * Locates the running program's own file and reads a file from a given offset to its end into
 * memory.
 */
#include "platform/program_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_calls.h"

namespace hewcut::platform {

std::optional<std::string> own_executable_path() {
  const char* self = "/proc/self/exe";
  // The link itself is returned, not its target, so opening it still reaches the running program's
  // file after a rename.
  if (::access(self, R_OK) == 0) return std::string(self);
  return std::nullopt;
}

bool is_readable_file(const std::string& path) {
  return is_regular_path(path) && ::access(path.c_str(), R_OK) == 0;
}

bool read_file_from(const std::string& path, uint64_t offset, std::vector<uint8_t>* out, bool* opened) {
  out->clear();
  if (opened) *opened = false;
  int fd = fault_injected(HostCall::kOpen) ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return note_failure(errno), false;
  if (opened) *opened = true;
  bool ok = true;
  struct stat st;
  // An offset at or past the end is no failure: offset 100 in a 100-byte file leaves `out` empty.
  if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > offset) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) ok = false;
    uint8_t chunk[65536];
    while (ok) {
      const ssize_t n =
          retry_interrupted([&] { return fault_injected(HostCall::kRead) ? ssize_t{-1} : ::read(fd, chunk, sizeof chunk); });
      // Bytes gathered before a failed read stay in `out`; only the false result tells them from a
      // whole tail.
      if (n < 0) ok = false;
      if (n <= 0) break;
      out->insert(out->end(), chunk, chunk + n);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace hewcut::platform
