// The program's entry point: the standard descriptors and signals made safe before anything
// else, break checking on, the command line read once, and one run of the script for every
// file it selects. The batch ends with status 0 when every input was worked through, else 1;
// a fatal error in a run ends the process earlier with status 1.
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/command_line.h"
#include "interp/errors.h"
#include "interp/machine.h"
#include "platform/process.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  hewcut::platform::start_process();
  static hewcut::Machine machine;
  hewcut::platform::start_break_checking();
  const std::vector<std::string> args(argv + 1, argv + argc);
  hewcut::run_batch(machine, hewcut::parse_command_line(args));
  hewcut::end_process(machine, machine.batch_status);
}
