#include "platform/console.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/file.h"
#include "platform/terminal.h"

namespace hewcut::platform {

namespace {

// Writes all the bytes to a descriptor; false (with the reason noted) when the host refuses.
bool write_all(int descriptor, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(descriptor, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      note_failure(errno);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (!value || !*value) continue;
    // The character set is named after the territory ("en_US.UTF-8", "C.utf8"), before any
    // modifier ("@euro"); a value that is only the set's name counts as well.
    std::string_view name(value);
    name = name.substr(0, name.find('@'));
    const size_t dot = name.find('.');
    if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
    std::string folded;
    for (char c : name) {
      if (c != '-' && c != '_') folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return folded == "utf8";
  }
  return false;
}

bool console_is_utf8() {
  static const bool utf8 = locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  return utf8;
}

bool write_stdout(const void* data, size_t size) { return write_all(STDOUT_FILENO, data, size); }

bool write_stderr(const void* data, size_t size) { return write_all(STDERR_FILENO, data, size); }

namespace {
// Standard input's buffer: bytes [in_next, in_end) are read and not yet taken.
uint8_t in_buffer[4096];
size_t in_next = 0;
size_t in_end = 0;
}  // namespace

int read_stdin_byte() {
  if (in_next == in_end) {
    ssize_t n;
    do {
      n = ::read(STDIN_FILENO, in_buffer, sizeof in_buffer);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      note_failure(errno);
      return kInputFailed;
    }
    if (n == 0) return kEndOfInput;
    in_next = 0;
    in_end = static_cast<size_t>(n);
  }
  return in_buffer[in_next++];
}

bool stdin_has_buffered_bytes() { return in_next < in_end; }

void exit_process(int status) {
  restore_terminal();
#ifdef HEWCUT_FUZZ
  throw ProcessEnded{status};
#endif
  std::_Exit(status);
}

}  // namespace hewcut::platform
