// The work file "-.-" of the splitting script, made private to the run: the name, exactly as
// the script writes it, maps to a file in a directory of the run's own (made with mode 0700
// under $TMPDIR, or /tmp when that is not set), created exclusively on the first use of the
// name. It is never a user's file of that name and never another run's; it and its directory
// are removed at the end of the run, at the end of the process and by the break handler.
#pragma once

#include <optional>
#include <string>

namespace hewcut::platform {

// Whether the name is the script's work file.
bool is_scratch_name(const std::string& name);

// The host path of the run's work file, made (directory and empty file) on the first call of
// the run; nothing when it cannot be made (no writable temporary directory, no descriptor
// left, a name too long), with the reason noted for last_error().
std::optional<std::string> scratch_path();

// Removes the work file and its directory, if the run made them. Safe to call at any time.
void remove_scratch();

// The same for a signal handler: only async-signal-safe calls on paths prepared in advance.
void remove_scratch_from_signal();

}  // namespace hewcut::platform
