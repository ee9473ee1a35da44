// Names the driver builds: the full names of the files a pattern finds and the name under
// which a run opens its output file.
#pragma once

#include <string>

#include "driver/run_file.h"

namespace hewcut {

// Whether a pattern holds a wildcard (* or ?).
bool has_wildcards(const std::string& pattern);

// The directory part of a name: up to and including its last '\', '/' or ':'; empty when it
// has none.
std::string directory_part(const std::string& name);

// The file part of a name: what follows its directory part.
std::string file_part(const std::string& name);

// The name without a leading "./" or ".\" (repeated), which names the same file: the script
// takes the base name from the first dot of the name it is handed.
std::string without_current_dir_prefix(const std::string& name);

// The name under which a run opens its output file:
// - an output argument whose first three characters are nul, prn, con or aux (in any case)
//   is taken as it stands;
// - with /o: the directory, a separator unless the directory is empty or ends in '\', '/' or
//   ':', the input's base name (without drive, directory and extension), '.', the output
//   argument;
// - otherwise the input name with its extension (from the last '.' after the last '/' or
//   '\') replaced by '.' and the output argument.
std::string build_output_name(const std::string& input_name, const RunContext& context);

}  // namespace hewcut
