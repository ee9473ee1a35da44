// The program's entry point: the standard descriptors and signals made safe before anything
// else, break checking on, the command line read once, and one run of the script for every
// file it selects. The batch ends with status 0 when every input was worked through, else 1;
// a fatal error in a run ends the process earlier with status 1. --version (-V) prints the
// version, --help (-h) the script's usage text, the options and where the manual is; both end
// with status 0. A command line that is refused (options that cannot go together, a bad value)
// says why in one line and ends with status 1 before anything is opened; the options' refusals
// go to standard error. A split with options speaks with the console's plain face: nothing on
// standard output but the names -v asks for, each failure one line on standard error. Memory
// that runs out anywhere ends the process with "hewcut: out of memory" and status 1. Whatever
// the way, the process ends at the one call at the end of main.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/batch_state.h"
#include "driver/command_line.h"
#include "driver/ending.h"
#include "driver/join.h"
#include "driver/options.h"
#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "io/console.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

// Memory set aside at the start and given back when an allocation fails, so that the way out
// has room to say so, close the files and remove the temporary ones.
char* reserve = nullptr;

void give_back_reserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// Memory ran out before the machine was made: nothing is open yet, and there may be no memory
// for the console's own, so the bytes alone.
int out_of_memory_at_start() {
  static const char kMessage[] = "hewcut: out of memory";
  const std::string_view line_end = hewcut::platform::line_end_bytes(hewcut::platform::kConsoleLineEnd);
  hewcut::platform::write_stdout(kMessage, sizeof kMessage - 1);
  hewcut::platform::write_stdout(line_end.data(), line_end.size());
  return 1;
}

hewcut::Machine* make_machine() {
  try {
    static hewcut::FullMachine machine;
    return &machine;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Everything the process does; returns its status.
int run_program(int argc, char** argv) {
  // Taken from the C allocator, which fails without throwing: without room for the reserve there
  // may be none for an exception either.
  reserve = static_cast<char*>(std::malloc(256 * 1024));
  if (reserve == nullptr) return out_of_memory_at_start();
  std::set_new_handler(give_back_reserve);
  hewcut::Machine* const made = make_machine();
  if (made == nullptr) return out_of_memory_at_start();
  hewcut::Machine& machine = *made;
  return hewcut::run_to_end(machine, [&] {
    hewcut::platform::start_break_checking();
    const std::vector<std::string> args = hewcut::platform::command_line_arguments(argc, argv);
    const hewcut::CommandLine line = hewcut::parse_command_line(args);
    switch (line.request) {
      case hewcut::Request::kVersion:
        hewcut::console_write("hewcut " HEWCUT_VERSION "\n");
        break;
      case hewcut::Request::kHelp:
        hewcut::show_usage(machine);
        hewcut::console_write(std::string("\n") + hewcut::options_help() + "\nThe manual: man hewcut\n");
        break;
      case hewcut::Request::kRefused:
        if (line.plain) {
          hewcut::console_write_error(line.refusal + "\n");
        } else {
          hewcut::console_write(line.refusal + "\n");
        }
        hewcut::batch_state(machine).status = 1;
        break;
      case hewcut::Request::kSplit:
        if (line.plain) hewcut::console_set_face(hewcut::ConsoleFace::kPlain);
        hewcut::console_set_quiet(line.context.quiet);
        hewcut::run_batch(machine, line);
        break;
      case hewcut::Request::kJoin:
        hewcut::console_set_face(hewcut::ConsoleFace::kPlain);
        hewcut::console_set_quiet(line.join.quiet);
        hewcut::run_join(machine, line.join);
        break;
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  hewcut::platform::start_process();
  hewcut::platform::exit_process(run_program(argc, argv));
}
