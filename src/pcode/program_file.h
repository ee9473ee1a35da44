// The program's own file: its stored name, where its image begins, and loading the image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hewcut {

struct Machine;

// The text of the marker that precedes the recorded image offset (20 decimal digits) in the
// engine. Kept apart from the field itself so that the marker occurs once in the engine.
extern const char kImageOffsetMarker[];
constexpr int kImageOffsetDigits = 20;

// The program's own file name on this platform ("hewcut"), from the 21-byte field that
// follows the six-asterisk marker.
std::string program_name();

// The offset of the image in the program file as the build recorded it; none in an engine
// that no build has given an image.
std::optional<uint64_t> recorded_image_offset();

enum class ProgramLoad { kLoaded, kNotFound, kNotOpened };

// Finds the program's own file (the running executable first, then the name as given, the
// directories of the variable named by the name's extension, then PATH), and loads its image
// into the machine. kNotFound when there is no such file; kNotOpened when it is there and does
// not open (no descriptor left, no permission), with "Error in opening NAME: reason" in
// *not_opened; a missing or damaged image ends the process with the loader's message and
// status 1.
ProgramLoad load_program(Machine& m, std::string* not_opened = nullptr);

}  // namespace hewcut
