// Writing a file, on every host: the host's write of all the bytes, refused for a handle that
// was opened for reading only (write_refusals.h).
#include <cerrno>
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

}  // namespace hewcut::platform
