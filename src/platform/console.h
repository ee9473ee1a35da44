// Standard output and the end of the process, as the host provides them.
#pragma once

#include <cstddef>

namespace hewcut::platform {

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

// Ends the process with the given status, the terminal's settings as they were. Callers
// flush and close their files first.
// In fuzz builds (HEWCUT_FUZZ) it throws ProcessEnded instead, so that the fuzz target goes on
// with its next input.
[[noreturn]] void exit_process(int status);

#ifdef HEWCUT_FUZZ
struct ProcessEnded {
  int status;
};
#endif

}  // namespace hewcut::platform
