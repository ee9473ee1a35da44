// Standard output and the end of the process, as the host provides them, and the console's
// line ends and character set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hewcut::platform {

// How this host's console ends a line.
enum class LineEnd {
  kLf,    // one line feed: the carriage returns right before a line feed are dropped
  kCrLf,  // carriage return and line feed: every line feed gets a carriage return before it
};

#ifdef _WIN32
constexpr LineEnd kConsoleLineEnd = LineEnd::kCrLf;
#else
constexpr LineEnd kConsoleLineEnd = LineEnd::kLf;
#endif

// The bytes of one line end under a rule, for the few messages written without the console.
constexpr std::string_view line_end_bytes(LineEnd rule) { return rule == LineEnd::kLf ? "\n" : "\r\n"; }

// Whether the console shows text as UTF-8: the first non-empty of LC_ALL, LC_CTYPE and LANG
// names that character set. Decided once, when the process starts (start_process).
bool console_is_utf8();

// The same decision for given values of the three variables (null when one is not set).
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// Writes bytes to standard output at once (nothing stays buffered). Returns false when the
// host refused the write (for example a closed pipe).
bool write_stdout(const void* data, size_t size);

// Writes bytes to standard error, for the one message that cannot go to standard output.
bool write_stderr(const void* data, size_t size);

// Takes the next byte of standard input through the process's one input buffer: 0..255,
// kEndOfInput at its end, kInputFailed when the read fails (last_error() in file.h tells why).
constexpr int kEndOfInput = -1;
constexpr int kInputFailed = -2;
int read_stdin_byte();

// Whether bytes of standard input are buffered and not yet taken.
bool stdin_has_buffered_bytes();

// Of each host: reads up to `size` bytes of standard input into the process's buffer (the
// count, 0 at its end, -1 when the read failed, the reason noted for last_error()).
int64_t read_standard_input(void* data, size_t size);

// Ends the process with the given status, the terminal's settings as they were. Callers
// flush and close their files first.
[[noreturn]] void exit_process(int status);

}  // namespace hewcut::platform
