// The process's start on this host: its standard descriptors made safe before any file is
// opened, and the signals that would otherwise end it in the middle of a write.
#pragma once

#include <string>
#include <vector>

namespace hewcut::platform {

// Opens the null device on any of standard input, output and error that the caller left
// closed, so that no file the program opens later gets one of those numbers (the console's
// messages would go into it, and answers would be read from it). Then a write beyond the
// file-size limit fails with a reason instead of killing the process (SIGXFSZ ignored).
// Called first thing in the process, before any file is opened; when the null device cannot
// be opened the process ends at once with status 1. The console's character set is decided
// here too (console.h).
void start_process();

// The arguments the program was started with, after its own name, as the user wrote them:
// in UTF-8 on a host whose system keeps them in another form.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace hewcut::platform
