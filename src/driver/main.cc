// The program's entry point: the standard descriptors and signals made safe before anything
// else, break checking on, the command line read once, and one run of the script for every
// file it selects. The batch ends with status 0 when every input was worked through, else 1;
// a fatal error in a run ends the process earlier with status 1. --version prints the version,
// --help the script's usage text and where the manual is; both end with status 0.
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/command_line.h"
#include "interp/errors.h"
#include "interp/machine.h"
#include "io/console.h"
#include "platform/process.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  hewcut::platform::start_process();
  static hewcut::Machine machine;
  hewcut::platform::start_break_checking();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const hewcut::CommandLine line = hewcut::parse_command_line(args);
  switch (line.request) {
    case hewcut::Request::kVersion:
      hewcut::console_write("hewcut " HEWCUT_VERSION "\n");
      break;
    case hewcut::Request::kHelp:
      hewcut::show_usage(machine);
      hewcut::console_write("The manual: man hewcut\n");
      break;
    case hewcut::Request::kSplit:
      hewcut::run_batch(machine, line);
      break;
  }
  hewcut::end_process(machine, machine.batch_status);
}
