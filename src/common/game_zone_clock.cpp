/*
 * Converts UTC seconds to a date in the fixed zone, derives period keys from such a date, and
 * splits a duration into clock text. The date path shifts the instant by the zone offset, cuts it
 * into whole days and seconds of the day, then turns the day count into year, month and day.
 */
#include "common/game_zone_clock.h"

#include <cmath>
#include <cstdio>

namespace dn7::common {
namespace {

// C++ division truncates toward zero; this steps down when the signs differ and a remainder is
// left, so -1 / 86400 gives -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Proleptic Gregorian date of a day count since 1970-01-01, by 400-year eras.
void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  // Counts from 1 March of year 0, so the leap day ends the counted year; January and February (mp
  // 10 and 11) then need the year raised below.
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  if (m <= 2) ++y;
}

std::string twoDigits(std::int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
  return buf;
}

}  // namespace

GameZoneDate gameZoneDate(std::int64_t utcSeconds) {
  const std::int64_t local = utcSeconds + kGameZoneOffsetSeconds;
  // Rounding down keeps secOfDay in 0..86399 before 1970 too: instant 0 gives local -28800, day -1
  // and second 57600, which is 16:00 on 31 December 1969.
  const std::int64_t days = floorDiv(local, 86400);
  const std::int64_t secOfDay = local - days * 86400;

  GameZoneDate out;
  std::int64_t year = 0;
  civilFromDays(days, year, out.month, out.day);
  out.year = static_cast<int>(year);
  out.hour = static_cast<int>(secOfDay / 3600);
  out.min = static_cast<int>(secOfDay / 60 % 60);
  out.sec = static_cast<int>(secOfDay % 60);
  // 1970-01-01 was a Thursday (5 when Sunday is 1).
  out.wday = static_cast<int>((days + 4) - floorDiv(days + 4, 7) * 7) + 1;

  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  out.yday = kBefore[out.month - 1] + out.day + ((out.month > 2 && isLeap(year)) ? 1 : 0);
  return out;
}

PeriodKeys periodKeys(const GameZoneDate& date) {
  // Weeks run from 1 January whatever its weekday: 7 January is day 6, week 0, and 8 January is
  // day 7, week 1.
  const int dayKey = date.yday - 1;
  return {std::to_string(dayKey), std::to_string(dayKey / 7), std::to_string(date.month)};
}

ClockRecord secondsToClock(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return {"00", "00", "00"};
  const auto s = static_cast<std::int64_t>(std::llround(seconds));
  // Hours are not wrapped at 24: 90000 seconds read 25:00:00.
  const std::int64_t hours = s / 3600;
  const std::int64_t minutes = s / 60 - 60 * hours;
  return {twoDigits(hours), twoDigits(minutes), twoDigits(s % 60)};
}

}  // namespace dn7::common
