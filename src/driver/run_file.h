// One run of the script for one input file: the program's image loaded on the first call,
// the input opened as fi and the output as fo, the script run, both closed, and with /d the
// input replaced by the output.
#pragma once

#include <optional>
#include <string>

#include "driver/options.h"
#include "platform/file.h"

namespace hewcut {

struct Machine;

// The command line's settings for every run of the batch; they stay the same for the whole
// batch.
struct RunContext {
  std::string output_argument = "NUL";  // a device name or the extension of the output file
  bool output_dir_given = false;        // /o
  std::string output_dir;               // the text after /o (may be empty)
  bool replace_input = false;           // /d
  bool sums = false;                    // /s or --sums: a checksum list beside the pieces
  bool sync = false;                    // --sync: each piece written out to the disk when complete
  bool resume = false;                  // --resume: take up the split that the list shows unfinished
  bool name_pieces = false;             // -v (and not -q): each piece's name once it is complete
  bool quiet = false;                   // -q: nothing but failures (no progress either)
  bool progress = false;                // --progress: the status line on a terminal (io/progress.h)
  int jobs = 0;                         // --jobs: threads that copy pieces ahead; 0: as the CPUs allow
  std::optional<std::string> filter;    // --filter: the command each piece's bytes go to
  int parity = 0;                       // --parity: recovery pieces beside the pieces; 0: none
  // With options: the answers every run takes instead of asking (see options.h).
  std::optional<AnswerPlan> plan;
};

// Runs the script once over the input file. Returns also when the file is skipped (program
// file not found, input or output not openable); ends the process on a fatal error.
void run_file(Machine& m, const RunContext& context, const std::string& input_name);

}  // namespace hewcut
