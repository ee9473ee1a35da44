// The host's local clock.
#pragma once

namespace hewcut::platform {

struct DateTime {
  int year = 0;   // full year, e.g. 1995
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The current local date and time, read once.
DateTime local_date_time();

}  // namespace hewcut::platform
