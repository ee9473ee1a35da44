/*
 * Opens a run's input and output on the streams fi and fo held in the machine's IoState, and
 * closes them again; an input that is not a regular file also gets a ForwardInput.
 */
#include "io/run_files.h"

#include "interp/machine.h"
#include "io/io_state.h"
#include "platform/file.h"

namespace hewcut {

bool open_run_input(Machine& m, const std::string& input_name) {
  m.io->second_selected = false;
  m.io->line_input_ends = 0;
  Stream& fi = m.io->fi;
  const bool opened = input_name == kStandardInputName
                          ? stream_attach(m, fi, platform::duplicate_standard_input(), kStandardInputShown)
                          : stream_open(m, fi, input_name, StreamUse::kInput);
  // The result is tested first, so a failed open sets up no ForwardInput and leaves the handle
  // alone.
  if (opened && !fi.regular) {
    fi.forward = std::make_unique<ForwardInput>(m.io->forward_kept);
    platform::enlarge_pipe_buffer(fi.handle);
  }
  return opened;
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
