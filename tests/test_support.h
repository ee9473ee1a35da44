// Shared setup of the files layer's tests: a script run over an input file in a temporary
// directory, its output file, in this process or, with standard input taken from a file, in a
// child process.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "io/run_files.h"
#include "tests/harness.h"

namespace hewcut::testing {

// A temporary directory with the run's input file "in" and output file "out".
struct FileRun {
  TempDir dir;
  FullMachine m;

  // Assembles the script, lays out the fields and writes the input file.
  FileRun(std::string_view script, std::initializer_list<uint16_t> capacities, std::string_view input) {
    assemble(m, script);
    lay_out_fields(m, capacities);
    dir.write("in", input);
  }

  void open() {
    ASSERT_TRUE(open_run_input(m, dir.file("in")));
    ASSERT_EQ(open_run_output(m, dir.file("out")), "");
  }

  // Runs here (for scripts that do not end the process) and closes the run's files.
  std::string run() {
    open();
    std::string printed = run_here(m);
    close_run_files(m);
    return printed;
  }

  // Runs here through the way out of the process (see run_to_end_here); the files are opened
  // here.
  Outcome run_to_end() {
    return run_to_end_here(m, [this](Machine&) { open(); });
  }

  // Runs in a child, with `stdin_text` on standard input; the files are opened there.
  Outcome run_child(std::string_view stdin_text = {}) {
    dir.write("stdin", stdin_text);
    std::string input = dir.file("stdin");
    return run_in_child(m, [this, input](Machine&) {
      int fd = ::open(input.c_str(), O_RDONLY);
      ::dup2(fd, STDIN_FILENO);
      ::close(fd);
      open();
    });
  }
};

}  // namespace hewcut::testing
