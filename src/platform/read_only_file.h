// A file read from its start to its end through one handle that stays open for as long as it
// is read, opened for reading only (a file the user may not write reads as well), never
// blocking in open (a FIFO is refused, not waited on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace hewcut::platform {

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens the host path; false when it does not open or is not a regular file (the reason
  // noted for last_error()).
  bool open(const std::string& path);

  // Reads up to `size` bytes at the handle's position: the count, 0 at the end, -1 when the
  // read failed.
  int64_t read(void* data, size_t size);

  // The identity of the open file, taken from the handle (so a name replaced since the open
  // does not change it).
  const FileIdentity& identity() const { return identity_; }

  // The platform's handle of the open file, for a copy from it.
  int handle() const { return handle_; }

 private:
  int handle_ = -1;
  FileIdentity identity_;
};

}  // namespace hewcut::platform
