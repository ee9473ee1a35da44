// The clock command: GetDateTime.
#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "platform/clock.h"

namespace hewcut {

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
