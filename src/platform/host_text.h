// How a text file is on this host. A DOS host's text ends at its first Ctrl-Z (1A), however
// long the file is, and ends its lines with CR LF or CR; a POSIX host's text is every byte of
// its file, its lines ended by LF alone, a Ctrl-Z and a CR bytes of a line like any other.
#pragma once

namespace hewcut::platform {

#ifdef _WIN32
constexpr bool kUnixText = false;
#else
constexpr bool kUnixText = true;
#endif

}  // namespace hewcut::platform
