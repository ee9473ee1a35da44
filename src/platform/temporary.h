// A file written under a name of its own beside the file it is to become, and put in that
// file's place only when it is complete: until then it is removed by remove_temporary, at the
// end of the process and by the break handler, so that a failed or interrupted write leaves no
// half file under the name asked for. One at a time.
#pragma once

#include <optional>
#include <string>

namespace hewcut::platform {

// Makes the temporary file for the host path `target` in the same directory (so that a rename
// puts it in place in one step), with the permissions a new file gets; its handle, or nothing
// (the reason noted for last_error()).
std::optional<int> make_temporary_beside(const std::string& target);

// Renames the temporary file to `target`: over an existing file when `replace`, else only
// when `target` does not exist. False (the temporary file removed, the reason noted) when the
// rename fails.
bool put_temporary_in_place(const std::string& target, bool replace);

// Removes the temporary file, if there is one. Safe to call at any time.
void remove_temporary();

// The same for a signal handler: only async-signal-safe calls on a path prepared in advance.
void remove_temporary_from_signal();

}  // namespace hewcut::platform
