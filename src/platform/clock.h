// The host's local clock.
#pragma once

#include <cstdint>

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

// Milliseconds on a clock that only goes forward (not the time of day, which may be set back),
// for measuring how long something took. Cheap enough to read once per write of a piece.
int64_t steady_milliseconds();

}  // namespace hewcut::platform
