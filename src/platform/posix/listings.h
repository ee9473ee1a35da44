// Directory listings for names looked up ignoring case, kept up to date by the kernel's notes
// of entries made, removed and renamed (inotify): a split looks up each piece's name before it
// makes it, and listing a directory of a thousand pieces for each costs more than the pieces.
// Without such notes every lookup lists the directory anew.
#pragma once

#include <optional>
#include <string>

namespace hewcut::platform {

// The entry of the directory `dir` ("" for the current one) that equals `name` ignoring case;
// where several do, the first in sorted order, so that the choice does not depend on the
// directory's order. Nothing where none does or the directory cannot be listed.
std::optional<std::string> entry_ignoring_case(const std::string& dir, const std::string& name);

// Lets go of every listing kept and of the kernel's notes for them.
void forget_kept_listings();

}  // namespace hewcut::platform
