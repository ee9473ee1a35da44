/*
 * Makes chosen host calls fail on demand, as HEWCUT_FAULT says, and tests whether a file name
 * leads out of the working directory. The variable is read at the first use of the hooks or by
 * arm_faults, and state keeps the outcome. A kind with a number fails one call through fire. A
 * kind with a piece name fails calls through fire_on for as long as note_made has the piece's
 * handle recorded and forget has not cleared it.
 */
#include "platform/fault_injection.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"

#ifdef HEWCUT_FAULT_INJECTION
namespace hewcut::platform::fault_detail {

// 1 until the variable is read, then 0 for disarmed or 2 for armed.
int state = 1;

namespace {

// Indexed by the value of HostCall, so the order here must follow that enumeration.
constexpr const char* kKindNames[] = {"open", "read", "write", "rename", "close", "delete", "sync"};
constexpr int kKinds = 7;

int armed_kind = -1;
unsigned long armed_count = 0;
unsigned long calls[kKinds] = {};

// write@NAME: the piece's name, and the handle of its part file while one is open (-1: none).
std::string armed_piece;
bool armed_ahead_only = false;
const char* armed_piece_kind = "write";
std::atomic<int> doomed_handle{-1};
std::atomic<bool> piece_noted{false};

// Reads HEWCUT_FAULT once; a value that does not parse leaves the hook disarmed.
void arm_from_environment() {
  state = 0;
  const char* value = std::getenv("HEWCUT_FAULT");
  if (value == nullptr) return;
  for (const char* kind : {"write", "ahead"}) {
    const size_t length = std::strlen(kind);
    // "write@x" arms the piece "x" for all its writes, "ahead@x" just for calls that pass ahead as
    // true. An empty name falls through to the counted form.
    if (std::strncmp(value, kind, length) == 0 && value[length] == '@' && value[length + 1] != '\0') {
      armed_piece = value + length + 1;
      armed_ahead_only = kind[0] == 'a';
      armed_piece_kind = kind;
      state = 2;
      return;
    }
  }
  const char* colon = std::strchr(value, ':');
  if (colon == nullptr) return;
  const std::string kind(value, static_cast<size_t>(colon - value));
  char* end = nullptr;
  const unsigned long n = std::strtoul(colon + 1, &end, 10);
  // "write:3" gives 3; no digits, text after the digits and zero all leave the hook disarmed.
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

bool fire_on(int handle, bool ahead) {
  if (state == 1) arm_from_environment();
  if (state != 2 || handle < 0 || doomed_handle.load() != handle || (armed_ahead_only && !ahead)) return false;
  // The exchange lets one caller print the note, even when several threads fail on the handle
  // together.
  if (!piece_noted.exchange(true)) {
    const std::string note = std::string("hewcut: injected fault ") + armed_piece_kind + "@" + armed_piece + "\n";
    write_stderr(note.data(), note.size());
  }
  // Set after the note, since writing it may change errno.
  errno = ENOSPC;
  return true;
}

// A later file of the same name replaces the handle recorded before.
void note_made(int handle, const std::string& last_component) {
  if (state == 1) arm_from_environment();
  if (state == 2 && !armed_piece.empty() && last_component == armed_piece) doomed_handle.store(handle);
}

void forget(int handle) {
  int expected = handle;
  // Clears the record only if it still holds this handle, so closing another file does not disarm
  // the piece.
  doomed_handle.compare_exchange_strong(expected, -1);
}

bool fire(HostCall call) {
  const int saved = errno;
  if (state == 1) arm_from_environment();
  // Reading the environment must not disturb the errno of the caller.
  errno = saved;
  if (state != 2) return false;
  const int kind = static_cast<int>(call);
  // Only calls of the armed kind are counted, and only the one that reaches the count fails; with
  // "read:2" the first and third reads go through.
  if (kind != armed_kind || ++calls[kind] != armed_count) return false;
  const std::string note = std::string("hewcut: injected fault ") + kKindNames[kind] + ":" +
                           std::to_string(armed_count) + "\n";
  write_stderr(note.data(), note.size());
  errno = call == HostCall::kWrite ? ENOSPC : EIO;
  return true;
}

}  // namespace hewcut::platform::fault_detail

namespace hewcut::platform {

void arm_faults() {
  const int saved = errno;
  if (fault_detail::state == 1) fault_detail::arm_from_environment();
  errno = saved;
}

}  // namespace hewcut::platform
#endif

#ifdef HEWCUT_FUZZ
namespace hewcut::platform {

// Errs towards true: an absolute name, a colon anywhere or a component of two or more dots is
// enough, so "a/../a" counts as outside although it leads back.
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
