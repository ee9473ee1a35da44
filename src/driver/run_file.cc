#include "driver/run_file.h"

#include <optional>

#include "driver/file_names.h"
#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "io/console.h"
#include "io/files.h"
#include "pcode/program_file.h"
#include "platform/names.h"
#include "platform/scratch.h"

namespace hewcut {

namespace {

// Whether an output name opens the very file that the run has open as its input, as with
// input BIG.TXT and output argument TXT. Opening it for writing would truncate the input
// before the script reads a byte of it.
// The names are compared by the file they open, so another spelling of the directory, a
// link or a different case is caught as well.
bool output_is_the_input(const std::string& output_name, const std::string& input_name) {
  return platform::same_file(output_name, input_name);
}

// /d: the output takes the input's place in one step (a rename over it), so the input is
// never gone without its replacement. A device, or an output that is no longer a file the
// run made (the script deleted or renamed it), replaces nothing: the input stays as it was.
// A rename that the host refuses is a failed write of the run's result: the input stays, and
// the process ends with status 1 so that a batch does not take the file as done.
void replace_input_by_output(Machine& m, const std::string& input_name, const std::string& output_name) {
  if (platform::is_device_name(output_name)) {
    console_write("Input kept: " + input_name + " is not replaced by the device " + output_name + "\r\n");
    return;
  }
  const std::string kept = "Input kept: " + input_name + " could not be replaced by " + output_name + "\r\n";
  if (!platform::path_is_regular_file(output_name)) {
    console_write(kept);
  } else if (!platform::replace_file(output_name, input_name)) {
    fail_process(m, kept);
  }
}

}  // namespace

void run_file(Machine& m, const RunContext& context, const std::string& input_name) {
  // The image is loaded on the first call that finds the program's file; a call that does
  // not find it skips its input, and the next call tries again.
  if (!m.loaded && load_program(m) != ProgramLoad::kLoaded) {
    console_write("File not found: " + program_name() + "\a\r\n");
    return;
  }

  if (!open_run_input(m, input_name)) {
    console_write("File not found: " + input_name + "\a\r\n");
    return;
  }

  const std::string output_name = build_output_name(input_name, context);
  if (output_is_the_input(output_name, input_name) || !open_run_output(m, output_name)) {
    console_write("Error in opening " + output_name + "\r\n");
    close_run_files(m);
    return;
  }

  const bool completed = run(m);
  close_run_files(m);
  platform::remove_scratch();

  if (completed && context.replace_input) replace_input_by_output(m, input_name, output_name);
}

}  // namespace hewcut
