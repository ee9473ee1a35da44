#include "interp/errors.h"

#include "interp/machine.h"
#include "io/console.h"
#include "io/io_state.h"
#include "platform/console.h"
#include "platform/scratch.h"
#include "platform/temporary.h"

namespace hewcut {

std::string statement_text(const Machine& m) {
  std::string text;
  for (Position p = m.statement_start; p >= 0 && p < m.code_length; ++p) {
    uint8_t b = m.code_buffer[static_cast<size_t>(p)];
    if (b == 0) break;
    text.push_back(static_cast<char>(b));
  }
  return text;
}

void fail_statement(Machine& m, std::string_view description) {
  std::string message = "\r\n";
  message += description;
  message += ":\r\n[";
  message += statement_text(m);
  message += "\r\n";
  fail_process(m, message);
}

void fail_process(Machine& m, const std::string& message) {
  console_write(message);
  end_process(m, 1);
}

void fail_out_of_memory(Machine* m) {
  static const char kMessage[] = "hewcut: out of memory";
  if (m == nullptr) {
    // Nothing is open yet, and there may be no memory for the console's own: the bytes alone.
    const std::string_view line_end = platform::line_end_bytes(platform::kConsoleLineEnd);
    platform::write_stdout(kMessage, sizeof kMessage - 1);
    platform::write_stdout(line_end.data(), line_end.size());
    platform::exit_process(1);
  }
  abandon_unfinished_piece(*m);
  fail_process(*m, std::string(kMessage) + "\r\n");
}

void fail_run(Machine& m, const std::string& message) {
  console_write(message);
  m.batch_status = 1;
  throw RunFailed{};
}

void end_process(Machine& m, int status) {
  if (m.batch_status > status) status = m.batch_status;
  platform::remove_scratch();
  // The piece being written is put in place as the files are closed, unless its write failed;
  // what is left then is a temporary file that nothing completed.
  const std::string close_failures = close_all_files(m);
  platform::remove_temporary();
  if (!close_failures.empty()) {
    console_write(close_failures);
    status = 1;
  }
  // A process whose console output was lost has not done all it was asked to.
  console_flush();
  if (status == 0 && console_write_failed()) status = 1;
  platform::exit_process(status);
}

}  // namespace hewcut
