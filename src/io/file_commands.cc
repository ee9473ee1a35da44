// The file-system and clock commands: IfFileExists, DeleteFile, RenameFile, GetDateTime.
#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/operands.h"
#include "platform/clock.h"
#include "platform/names.h"

namespace hewcut {

// IfFileExists: [^]name,action — true when an ordinary file (or a device) matches the name.
void cmd_if_file_exists(Machine& m) {
  bool negated = m.peek() == '^';
  if (negated) m.advance();
  std::string name = take_name(m);
  m.advance();  // the ','
  bool exists = !platform::find_files(name).empty();
  perform_action(m, exists != negated);
}

// DeleteFile: name — a failure is without effect.
void cmd_delete_file(Machine& m) {
  platform::delete_file(take_name(m));
  skip_past_nul(m);
}

// RenameFile: old,new — a failure is without effect.
void cmd_rename_file(Machine& m) {
  std::string from = take_name(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  std::string to = take_name(m);
  platform::rename_file(from, to);
  skip_past_nul(m);
}

// GetDateTime: C,C,C,C,C,C — year, month, day, hour, minute, second, read once.
void cmd_get_date_time(Machine& m) {
  platform::DateTime now = platform::local_date_time();
  const int values[6] = {now.year, now.month, now.day, now.hour, now.minute, now.second};
  for (int i = 0; i < 6; ++i) {
    if (i > 0) expect_separator(m, ',', kNeedCommaBetweenArguments);
    m.counter_at(parse_counter_ref(m)) = values[i];
  }
  skip_past_nul(m);
}

}  // namespace hewcut
