// Running a row of the splitting table (program_rows.h) through a program, and comparing what
// two programs left: every entry below the working directory and below the run's own temporary
// directory, what they printed on standard output and standard error, and the exit status.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/program_rows.h"

namespace hewcut::testing {

// What one run left: the entries (bytes of a file, "(directory)" for a directory) and what it
// printed, the run's own directories standing as <dir> and <tmp> in its texts.
struct Observed {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> entries;
};

// Runs the row through `command` (the program, or a program and the arguments that start it)
// in a fresh directory, its standard error into a file of its own. With `own_tmp` the run gets a
// temporary directory of its own in TMPDIR, whose entries are taken too.
Observed run_row(const std::vector<std::string>& command, const Row& row, bool own_tmp = true);

// Every way two runs differ, one line each (the entries: those only one run left, then the
// first whose bytes differ), the runs named `first` and `second`; empty when they are the same.
std::string differences(const Observed& a, const Observed& b, const std::string& first, const std::string& second);

// The command that runs the Windows program (hewcut.exe, cross-compiled) under Wine: Wine as
// HEWCUT_WINE names it (default "wine"), then the program as HEWCUT_WINDOWS_PROGRAM names it;
// none where that is not set.
std::optional<std::vector<std::string>> windows_program_command();

// Whether an environment sets HEWCUT_FAULT, which only a program with the fault hook obeys.
bool sets_fault(const std::vector<std::string>& env);

// The command with its program replaced by the same program with the fault hook: this build's
// program by faults_program_path(), the Windows program (HEWCUT_WINDOWS_PROGRAM) by the
// hewcut-faults.exe beside it.
std::vector<std::string> with_fault_hook(std::vector<std::string> command);

// A console's text with this host's line ends: the carriage returns right before each line feed
// dropped (a CR LF console writes CR LF for every line feed, so a text's own CR LF comes out as
// CR CR LF there).
std::string with_line_feeds(const std::string& text);

// Whether anything below the directory is a symbolic link, which Wine shows a Windows program
// as the file it names: a row that makes one cannot be set for the program under Wine.
bool holds_symbolic_link(const std::string& directory);

// The last lines of what a run printed, for a message.
std::string ending(const std::string& text);

}  // namespace hewcut::testing
