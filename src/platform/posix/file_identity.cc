/*
 * Reads a regular file's identity or size through its open handle.
 */
#include <sys/stat.h>

#include "platform/file.h"

namespace hewcut::platform {

bool regular_file_identity(int handle, uint64_t* device, uint64_t* inode) {
  struct stat st;
  // A pipe, device or directory fails as an fstat error does, leaving both outputs unset.
  if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *device = static_cast<uint64_t>(st.st_dev);
  *inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

int64_t regular_file_size(int handle) {
  struct stat st;
  // -1, so that an empty file's 0 stays distinct.
  if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace hewcut::platform
