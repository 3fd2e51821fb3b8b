// The game-zone clock: the calendar as it reads in a fixed zone 8 hours behind UTC,
// with no daylight-saving rule, whatever zone the device is in. The per-day, per-week
// and per-month score totals of the game and the server are keyed by it. Pure
// arithmetic on a given instant: nothing here reads a clock.
#pragma once

#include <cstdint>
#include <string>

namespace dn7::common {

inline constexpr std::int64_t kGameZoneOffsetSeconds = -8 * 3600;

struct GameZoneDate {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // day of the month, 1..31
  int hour = 0;    // 0..23
  int min = 0;     // 0..59
  int sec = 0;     // 0..59
  int wday = 1;    // 1 = Sunday .. 7 = Saturday
  int yday = 1;    // 1 = 1 January .. 366
};

// The game-zone date of an instant given in whole seconds since the epoch (UTC).
GameZoneDate gameZoneDate(std::int64_t utcSeconds);

// Period keys of the score totals: day = yday - 1 ("0".."365"), week = day / 7
// rounded down ("0".."52"), month = month number ("1".."12").
struct PeriodKeys {
  std::string day, week, month;
};
PeriodKeys periodKeys(const GameZoneDate& date);

// A count-down as text fields of at least two digits each. Zero, negative or
// non-finite seconds give "00" everywhere; a fraction of a second is rounded to the
// nearest whole second before the split, so 59.6 reads 00:01:00, not 00:00:60.
struct ClockRecord {
  std::string hours, minutes, seconds;
  bool operator==(const ClockRecord&) const = default;
};
ClockRecord secondsToClock(double seconds);

}  // namespace dn7::common
