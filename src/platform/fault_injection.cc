#include "platform/fault_injection.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"

#ifdef HEWCUT_FAULT_INJECTION
namespace hewcut::platform::fault_detail {

int state = 1;

namespace {

constexpr const char* kKindNames[] = {"open", "read", "write", "rename", "close", "delete", "sync"};
constexpr int kKinds = 7;

int armed_kind = -1;
unsigned long armed_count = 0;
unsigned long calls[kKinds] = {};

// Reads HEWCUT_FAULT once; a value that does not parse leaves the hook disarmed.
void arm_from_environment() {
  state = 0;
  const char* value = std::getenv("HEWCUT_FAULT");
  if (value == nullptr) return;
  const char* colon = std::strchr(value, ':');
  if (colon == nullptr) return;
  const std::string kind(value, static_cast<size_t>(colon - value));
  char* end = nullptr;
  const unsigned long n = std::strtoul(colon + 1, &end, 10);
  if (end == colon + 1 || *end != '\0' || n == 0) return;
  for (int k = 0; k < kKinds; ++k) {
    if (kind == kKindNames[k]) {
      armed_kind = k;
      armed_count = n;
      state = 2;
    }
  }
}

}  // namespace

bool fire(HostCall call) {
  const int saved = errno;
  if (state == 1) arm_from_environment();
  errno = saved;
  if (state != 2) return false;
  const int kind = static_cast<int>(call);
  if (kind != armed_kind || ++calls[kind] != armed_count) return false;
  const std::string note = std::string("hewcut: injected fault ") + kKindNames[kind] + ":" +
                           std::to_string(armed_count) + "\n";
  write_stderr(note.data(), note.size());
  errno = call == HostCall::kWrite ? ENOSPC : EIO;
  return true;
}

}  // namespace hewcut::platform::fault_detail
#endif

#ifdef HEWCUT_FUZZ
namespace hewcut::platform {

bool outside_working_directory(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string component = name.substr(start, end - start);
    if (component.size() >= 2 && component.find_first_not_of('.') == std::string::npos) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace hewcut::platform
#endif
