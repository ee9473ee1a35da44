// The file-system commands: IfFileExists, DeleteFile, RenameFile.
#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/operands.h"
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

}  // namespace hewcut
