// Writing a file, on every host: the host's write of all the bytes, refused for a handle that
// was opened for reading only (write_refusals.h); reads and writes at an offset, and bytes moved
// within a file, made of those.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <unordered_map>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/host_calls.h"
#include "platform/write_refusals.h"

namespace hewcut::platform {

namespace {

std::unordered_map<int, int> read_only_handles;  // handle -> the host's reason

}  // namespace

void refuse_writes(int handle, int reason) { read_only_handles[handle] = reason; }

void forget_write_refusal(int handle) { read_only_handles.erase(handle); }

bool write_file(int handle, const void* data, size_t size) {
  if (!read_only_handles.empty()) {
    auto refused = read_only_handles.find(handle);
    if (refused != read_only_handles.end()) return fail_with(refused->second), false;
  }
  if (write_all(handle, data, size, WriteFaults::kInjected)) return true;
  fail_with(errno);
  return false;
}

bool read_whole_at(int handle, uint64_t offset, void* data, size_t size) {
  auto* at = static_cast<uint8_t*>(data);
  while (size > 0) {
    const int64_t n = read_file_at(handle, static_cast<int64_t>(offset), at, size);
    if (n < 0) return false;
    if (n == 0) return fail_with(EIO), false;
    at += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool write_file_at(int handle, uint64_t offset, const void* data, size_t size) {
  return seek_file(handle, static_cast<int64_t>(offset)) && write_file(handle, data, size);
}

bool move_within_file(int handle, uint64_t from, uint64_t to, uint64_t length, void* buffer, size_t buffer_size) {
  if (from == to) return true;
  // From the end down where the bytes move up, from the start where they move down.
  for (uint64_t done = 0; done < length;) {
    const auto part = static_cast<size_t>(std::min<uint64_t>(buffer_size, length - done));
    const uint64_t at = to > from ? length - done - part : done;
    if (!read_whole_at(handle, from + at, buffer, part) || !write_file_at(handle, to + at, buffer, part)) return false;
    done += part;
  }
  return true;
}

}  // namespace hewcut::platform
