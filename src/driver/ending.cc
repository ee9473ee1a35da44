#include "driver/ending.h"

#include <algorithm>
#include <new>
#include <string>

#include "driver/batch_state.h"
#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "io/console.h"
#include "io/io_state.h"
#include "io/pieces_ahead.h"
#include "platform/scratch.h"
#include "platform/temporary.h"

namespace hewcut {

namespace {

void raise_batch_status(Machine& m, int status) {
  BatchState& batch = batch_state(m);
  if (status > batch.status) batch.status = status;
}

// The way out proper, for a process that ends with `status`.
int leave(Machine& m, int status) {
  status = std::max(status, batch_state(m).status);
  // No copy ahead goes on writing while the files are closed.
  stop_pieces_ahead(m);
  platform::remove_scratch();
  // The piece being written is put in place as the files are closed, unless its write failed;
  // what is left then is a temporary file that nothing completed.
  const std::string close_failures = close_all_files(m);
  platform::remove_temporary();
  if (!close_failures.empty()) {
    report_failure(m, close_failures);
    status = 1;
  }
  // A process whose console output was lost has not done all it was asked to.
  console_flush();
  if (status == 0 && console_write_failed()) status = 1;
  return status;
}

}  // namespace

void report_failure(Machine& m, std::string_view message, std::string_view about) {
  if (console_face() == ConsoleFace::kTranscript) return console_write(message);
  const std::string name = about.empty() ? batch_state(m).input : std::string(about);
  for (const std::string& line : plain_failure_lines(message, name)) console_write_error(line + "\n");
}

bool run_script(Machine& m) {
  try {
    run(m);
    return true;
  } catch (const Ended& ended) {
    if (ended.scope != Ended::Scope::kRun) throw;
    report_failure(m, ended.message, ended.about);
    raise_batch_status(m, ended.status);
    return false;
  }
}

int run_to_end(Machine& m, const std::function<void()>& work) {
  int status = 0;
  bool worked = false;
  // A failure met on the way out itself (the checksum list's line for the piece that closing
  // completed could not be written) is printed, and the way out starts again from its first
  // step with that failure's status.
  for (;;) {
    try {
      if (!worked) {
        worked = true;
        work();
      }
      return leave(m, status);
    } catch (const Ended& ended) {
      report_failure(m, ended.message, ended.about);
      status = ended.status;
    } catch (const std::bad_alloc&) {
      abandon_unfinished_piece(m);
      console_report("hewcut: out of memory\r\n", batch_state(m).input, "out of memory");
      status = 1;
    }
  }
}

}  // namespace hewcut
