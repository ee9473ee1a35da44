// The program's entry point.
#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "io/console.h"
#include "pcode/program_file.h"

int main() {
  static hewcut::Machine machine;
  hewcut::Machine& m = machine;
  if (hewcut::load_program(m) != hewcut::ProgramLoad::kLoaded) {
    hewcut::console_write("File not found: " + hewcut::program_name() + "\a\r\n");
    hewcut::end_process(m, 0);
  }
  m.user_args[0] = "NUL";
  hewcut::run(m);
  hewcut::end_process(m, 0);
}
