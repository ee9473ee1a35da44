// The host-call patterns the platform's files share: a call repeated while a signal
// interrupts it, a write of every byte, the regular-file check and joining a directory and a
// name on this host.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace hewcut::platform {

// Makes the call again while it fails (a negative result) with EINTR; returns its result.
template <typename Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

enum class WriteFaults { kNone, kInjected };

// Writes every byte, over short and interrupted writes. False, with errno set, when the host
// refuses (ENOSPC for a write that takes nothing). With WriteFaults::kInjected each host write
// is also a place where the test-only fault injection may make it fail.
bool write_all(int descriptor, const void* data, size_t size, WriteFaults faults);

// An ordinary file at this host path (a link followed), not a directory or a device.
bool is_regular_path(const std::string& path);
// Whether the host path is a directory (also through a link).
bool is_directory_path(const std::string& path);

}  // namespace hewcut::platform
