// Standard output and the end of the process, as the host provides them.
#pragma once

#include <cstddef>

namespace hewcut::platform {

// Writes bytes to standard output at once (nothing stays buffered). Returns false when the
// host refused the write (for example a closed pipe).
bool write_stdout(const void* data, size_t size);

// Ends the process with the given status. Callers flush and close their files first.
[[noreturn]] void exit_process(int status);

}  // namespace hewcut::platform
