#include "io/run_files.h"

#include "interp/machine.h"
#include "io/io_state.h"

namespace hewcut {

bool open_run_input(Machine& m, const std::string& input_name) {
  m.io->second_selected = false;
  m.io->line_input_ends = 0;
  return stream_open(m, m.io->fi, input_name, StreamUse::kInput);
}

std::string open_run_output(Machine& m, const std::string& output_name) {
  m.io->output_name = output_name;
  return open_for_writing(m, m.io->fo, output_name, false);
}

void close_run_files(Machine& m) {
  stream_close(m, m.io->fi);
  stream_close(m, m.io->fo);
}

}  // namespace hewcut
