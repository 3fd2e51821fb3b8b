/*
 * Checks how UTC seconds become a calendar date in a zone fixed eight hours behind, how that date
 * yields day, week and month keys, and how a number of seconds becomes clock text. Fixed cases
 * cover the borders of years and leap days, and a walk over four years checks the day of the year
 * against an independent count.
 */
#include "common/game_zone_clock.h"

#include <gtest/gtest.h>

namespace dn7::common {
namespace {

// 2024-01-01T00:00:00Z and 2023-01-01T00:00:00Z.
constexpr std::int64_t k2024 = 1704067200;
constexpr std::int64_t k2023 = 1672531200;

// Here yday and wday both count from 1, with Sunday as weekday 1: 31 December 2023, a Sunday,
// gives 365 and 1.
struct DateCase {
  const char* what;
  std::int64_t utc;
  int year, month, day, hour, min, yday, wday;
};

TEST(GameZoneDate, ReadsEightHoursBehindUtc) {
  const DateCase cases[] = {
      // 1 January 07:59 UTC is still 31 December in the zone (2023: not a leap year).
      {"2024-01-01 07:59Z", k2024 + 7 * 3600 + 59 * 60, 2023, 12, 31, 23, 59, 365, 1},
      {"2024-01-01 08:00Z", k2024 + 8 * 3600, 2024, 1, 1, 0, 0, 1, 2},
      // After a leap year the last day is the 366th.
      {"2025-01-01 07:59:59Z", 1735718399, 2024, 12, 31, 23, 59, 366, 3},
      {"2023-01-01 08:00Z", k2023 + 8 * 3600, 2023, 1, 1, 0, 0, 1, 1},
      // Leap day and the day after it.
      {"2024-02-29 12:00Z", 1709208000, 2024, 2, 29, 4, 0, 60, 5},
      {"2024-03-01 12:00Z", 1709294400, 2024, 3, 1, 4, 0, 61, 6},
      // Before the epoch in the zone.
      {"1970-01-01 00:00Z", 0, 1969, 12, 31, 16, 0, 365, 4},
  };
  for (const auto& c : cases) {
    const GameZoneDate d = gameZoneDate(c.utc);
    EXPECT_EQ(d.year, c.year) << c.what;
    EXPECT_EQ(d.month, c.month) << c.what;
    EXPECT_EQ(d.day, c.day) << c.what;
    EXPECT_EQ(d.hour, c.hour) << c.what;
    EXPECT_EQ(d.min, c.min) << c.what;
    EXPECT_EQ(d.yday, c.yday) << c.what;
    EXPECT_EQ(d.wday, c.wday) << c.what;
  }
}

TEST(GameZoneDate, DayOfYearMatchesACalendarWalkForFourYears) {
  // Walks day by day from 2023-01-01 08:00Z (zone midnight) and counts yday itself.
  int year = 2023, yday = 1;
  // These 1464 days run from 2023 a few days into 2027, so four year ends are crossed, one of them
  // after leap year 2024.
  for (int i = 0; i < 4 * 366; ++i) {
    const GameZoneDate d = gameZoneDate(k2023 + 8 * 3600 + std::int64_t(i) * 86400 + 3600);
    if (d.year != year) {
      ASSERT_EQ(d.year, year + 1);
      // yday has already moved past the last day, so one less is the length of the year just
      // finished.
      ASSERT_EQ(yday - 1, (year % 4 == 0) ? 366 : 365) << year;
      year = d.year;
      yday = 1;
    }
    ASSERT_EQ(d.yday, yday) << "day " << i;
    ++yday;
  }
}

TEST(PeriodKeys, AreDayWeekAndMonthOfTheZoneDate) {
  struct Case {
    int yday, month;
    const char *day, *week, *monthKey;
  };
  const Case cases[] = {
      {1, 1, "0", "0", "1"},   {7, 1, "6", "0", "1"},       {8, 1, "7", "1", "1"},
      {366, 12, "365", "52", "12"}, {60, 2, "59", "8", "2"},
  };
  // Day and week keys count from 0: yday 60 gives day 59 and week 59 / 7 = 8.
  for (const auto& c : cases) {
    GameZoneDate d;
    d.yday = c.yday;
    d.month = c.month;
    const PeriodKeys k = periodKeys(d);
    EXPECT_EQ(k.day, c.day);
    EXPECT_EQ(k.week, c.week);
    EXPECT_EQ(k.month, c.monthKey);
  }
}

TEST(SecondsToClock, SplitsIntoPaddedFields) {
  struct Case {
    double seconds;
    ClockRecord expected;
  };
  // Seconds are rounded before the split, so 59.6 carries into a full minute. Hours don't wrap at
  // 24 or 100; negative and NaN input gives zeros.
  const Case cases[] = {
      {0, {"00", "00", "00"}},        {-5, {"00", "00", "00"}},
      {59, {"00", "00", "59"}},       {3599, {"00", "59", "59"}},
      {3725, {"01", "02", "05"}},     {360000, {"100", "00", "00"}},
      {59.6, {"00", "01", "00"}},     {0.4, {"00", "00", "00"}},
      {std::numeric_limits<double>::quiet_NaN(), {"00", "00", "00"}},
  };
  for (const auto& c : cases) EXPECT_EQ(secondsToClock(c.seconds), c.expected) << c.seconds;
}

}  // namespace
}  // namespace dn7::common
