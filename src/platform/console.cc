// The host-independent part of the console: which character set a locale names, the writes
// to standard output and error, standard input's buffer and the end of the process.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/host_calls.h"
#include "platform/terminal.h"

namespace hewcut::platform {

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

namespace {

// Writes all the bytes to a standard descriptor (1 or 2 on every host); false (with the reason
// noted) when the host refuses.
bool write_console(int descriptor, const void* data, size_t size) {
  if (write_all(descriptor, data, size, WriteFaults::kNone)) return true;
  note_failure(errno);
  return false;
}

}  // namespace

bool write_stdout(const void* data, size_t size) { return write_console(1, data, size); }

bool write_stderr(const void* data, size_t size) { return write_console(2, data, size); }

namespace {

// Standard input's buffer: bytes [in_next, in_end) are read and not yet taken.
uint8_t in_buffer[4096];
size_t in_next = 0;
size_t in_end = 0;

}  // namespace

int read_stdin_byte() {
  if (in_next == in_end) {
    const int64_t n = read_standard_input(in_buffer, sizeof in_buffer);
    if (n < 0) return kInputFailed;
    if (n == 0) return kEndOfInput;
    in_next = 0;
    in_end = static_cast<size_t>(n);
  }
  return in_buffer[in_next++];
}

bool stdin_has_buffered_bytes() { return in_next < in_end; }

void exit_process(int status) {
  restore_terminal();
  std::_Exit(status);
}

}  // namespace hewcut::platform
