// The command line of the program: which input the batch works on, the output argument, the
// driver's own switches /d and /o, and the user arguments that the script reads.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "driver/join.h"
#include "driver/run_file.h"
#include "interp/machine.h"

namespace hewcut {

// What the command line asks for: a batch of splits, or only the usage or the version; or
// nothing, because the command line is refused (`refusal` says why).
enum class Request { kSplit, kJoin, kHelp, kVersion, kRefused };

struct CommandLine {
  Request request = Request::kSplit;
  std::string input_name = "NUL";  // a file name, a pattern, or '@' and a list file
  // With options: every name is an input (each a file name, a pattern or '@' and a list file),
  // and input_name is not used.
  std::vector<std::string> inputs;
  std::string refusal;
  // The options form (options, --join): a refusal goes to standard error, and a split's runs
  // speak with the console's plain face (see io/console.h).
  bool plain = false;
  JoinRequest join;  // --join
  RunContext context;              // the output argument, /d and /o
  // User arguments 1 to 10 (slot 0 is user argument 1): 1 and 2 the first two arguments as
  // typed, 3 to 10 the arguments of the option scan that are neither /d nor /o.
  std::array<std::optional<std::string>, kUserArgCount> user_args{};
};

// Whether an argument in the second position is special, i.e. not taken as the output
// argument: its first character is one of / \ * + | > < , . : ; [ ] ? ". (The first argument is
// the input unless it is a switch that names nothing.)
bool is_special_second(const std::string& argument);

// Splits the arguments (without the program's own name) into a CommandLine: the form with an
// output argument, switches and /ans=, or the options (see options.h).
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace hewcut
