// The directories that pieces and outputs are made in, each opened once and held for the run:
// a file is created, renamed and removed relative to the directory's handle, so that a
// directory that another process puts a symbolic link in place of (or renames away) during the
// run is never followed to somewhere else. After each such step the name is looked at again:
// when it no longer leads to the directory that is held, the step fails with a reason that
// says so.
#pragma once

#include <string>

namespace hewcut::platform {

// A host path split into the directory it is in and its last component.
struct InDirectory {
  int directory = -1;  // the held directory's handle
  std::string name;    // the last component
  std::string directory_path;
};

// Holds the directory of the host path (opening it the first time, as its name leads) and
// checks that its name still leads to it. False, the reason noted, when it cannot be opened or
// its name now leads elsewhere.
bool hold_directory_of(const std::string& path, InDirectory* where);

// Whether the held directory's name still leads to it; false, the reason noted, when not.
bool directory_still_there(const InDirectory& where);

// Closes the held directories (forget_directories, once no temporary file is left in them).
void release_held_directories();

// Writes the directory's entries out to the disk; false, the reason noted, when it fails.
bool sync_directory(const InDirectory& where);

}  // namespace hewcut::platform
