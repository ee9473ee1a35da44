/*
 * Gives the local date and time, and a millisecond count that changes to the wall clock do not
 * move.
 */
#include "platform/clock.h"

#include <windows.h>

namespace hewcut::platform {

DateTime local_date_time() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  DateTime t;
  t.year = local.wYear;
  t.month = local.wMonth;
  t.day = local.wDay;
  t.hour = local.wHour;
  t.minute = local.wMinute;
  // A leap second's 60 becomes 59.
  t.second = local.wSecond > 59 ? 59 : local.wSecond;
  return t;
}

int64_t steady_milliseconds() { return static_cast<int64_t>(::GetTickCount64()); }

}  // namespace hewcut::platform
