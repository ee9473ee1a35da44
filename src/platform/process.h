// The process's start on this host: its standard descriptors made safe before any file is
// opened, and the signals that would otherwise end it in the middle of a write.
#pragma once

#include <cstdint>
#include <optional>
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

// A command that takes one piece's bytes on its standard input (--filter): `/bin/sh -c
// COMMAND`, started with the process's environment and FILE set to the piece's path, its
// standard output and error the process's own. The process keeps the write end of the pipe
// (a handle of this layer, as open_file gives); no other handle of the process reaches the
// command (each is opened close-on-exec). The command gets back the signal dispositions and
// mask the process was started with, where the process changed them (SIGPIPE and SIGXFSZ
// ignored), so that it runs as it would from the shell. A write to a command that no longer
// reads fails (EPIPE) instead of ending the process: SIGPIPE is ignored (terminal.h). From its
// start until it has ended, a break signal that ends the process is given to it too.
struct Filter {
  int handle = -1;        // the pipe to the command's standard input
  int64_t process = -1;   // for wait_for_filter
};
// Nothing, with the reason for last_error(), when the command cannot be started (no pipe, no
// process, or a host that cannot start one at all: see filter_refusal).
std::optional<Filter> start_filter(const std::string& command, const std::string& file);

// How a filter ended: its exit status, or the signal that killed it.
struct FilterEnd {
  bool killed = false;
  int number = 0;  // the exit status, or the signal's number
};
// Waits for the filter's process to end (its pipe closed first by the caller, or it would
// wait for more bytes). Nothing, with the reason for last_error(), when the host cannot tell.
std::optional<FilterEnd> wait_for_filter(int64_t process);

// Why this host starts no filter (the command line refuses --filter with it); empty where
// it does.
std::string filter_refusal();

}  // namespace hewcut::platform
