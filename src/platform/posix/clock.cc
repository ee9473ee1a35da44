#include "platform/clock.h"

#include <ctime>

namespace hewcut::platform {

DateTime local_date_time() {
  std::time_t now = std::time(nullptr);
  struct tm local;
  DateTime t;
  if (!::localtime_r(&now, &local)) return t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  // A leap second reads as the last ordinary second of its minute.
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return t;
}

int64_t steady_milliseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace hewcut::platform
