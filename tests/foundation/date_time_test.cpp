/*
 * Checks the date value, which counts days from a fixed day with the time of day as the fraction.
 * Also covers the styles, parts and hour modes of FormatDateTime, its locale default and its
 * fallback to today, the pictures of FormatSystemTime, and the range of values FormatDateTime
 * accepts. The macros hold code page 936 bytes for the unit characters that style 0 writes.
 */
#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace foundation {
namespace {

// Texts below are code page 936: 年 C4EA, 月 D4C2, 日 C8D5, 时 CAB1, 分 B7D6, 秒 C3EB.
#define NIAN "\xC4\xEA"
#define YUE "\xD4\xC2"
#define RI "\xC8\xD5"
#define SHI "\xCA\xB1"
#define FEN "\xB7\xD6"
#define MIAO "\xC3\xEB"

TEST(DateTime, DateValues) {
  EXPECT_EQ(MakeDateValue(1899, 12, 30), 0.0);
  // Six hours are 6 / 24 = 0.25 of a day; before day zero the fraction is counted away from zero,
  // so six hours on day -1 give -1.25, not -0.75.
  EXPECT_EQ(MakeDateValue(1900, 1, 1, 6), 2.25);
  EXPECT_EQ(MakeDateValue(1899, 12, 29, 6), -1.25);
  EXPECT_EQ(MakeDateValue(2026, 3, 5), 46086.0);
}

// Style 0 writes unit characters, 1 dashes and colons, 2 slashes throughout and 3 bare digits.
// Part 1 is the date, 2 month and day, 3 the time, 4 hour and minute, 5 minute and second, and 0
// or any unknown part all of it. Hour mode 2 keeps 15, mode 1 shows it as 03.
TEST(DateTime, StylesAndParts) {
  const double date = MakeDateValue(2026, 3, 5, 15, 5, 9);
  struct Case {
    int style, part, hourMode;
    const char* want;
  } cases[] = {
      {0, 1, 2, "2026" NIAN "03" YUE "05" RI},
      {0, 0, 2, "2026" NIAN "03" YUE "05" RI " 15" SHI "05" FEN "09" MIAO},
      {0, 2, 2, "03" YUE "05" RI},
      {0, 4, 2, "15" SHI "05" FEN},
      {0, 5, 2, "05" FEN "09" MIAO},
      {1, 0, 2, "2026-03-05 15:05:09"},
      {1, 0, 1, "2026-03-05 03:05:09"},  // twelve-hour, no designator
      {1, 1, 2, "2026-03-05"},
      {1, 3, 2, "15:05:09"},
      {2, 0, 2, "2026/03/05 15/05/09"},
      {3, 0, 2, "20260305150509"},
      {3, 2, 2, "0305"},
      {7, 1, 2, "2026" NIAN "03" YUE "05" RI},  // an unknown style is style 0
      {1, 9, 2, "2026-03-05 15:05:09"},         // an unknown part is part 0
      {1, -1, 2, "2026-03-05 15:05:09"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(date, c.style, c.part, c.hourMode), c.want)
        << "style " << c.style << " part " << c.part << " hours " << c.hourMode;
}

// On the twelve-hour clock both hour 0 and hour 12 show as 12.
TEST(DateTime, TwelveHourClockAroundMidnightAndNoon) {
  EXPECT_EQ(FormatDateTime(MakeDateValue(2026, 1, 2, 0, 7, 0), 1, 4, 1), "12:07");
  EXPECT_EQ(FormatDateTime(MakeDateValue(2026, 1, 2, 12, 7, 0), 1, 4, 1), "12:07");
  EXPECT_EQ(FormatDateTime(MakeDateValue(2026, 1, 2, 0, 7, 0), 1, 4, 2), "00:07");
}

TEST(DateTime, DefaultHourModeFollowsTheLocale) {
  const double date = MakeDateValue(2026, 3, 5, 15, 5, 9);
  const std::string want = LocaleUses24Hour() == 1 ? "15:05:09" : "03:05:09";
  EXPECT_EQ(FormatDateTime(date, 1, 3), want);
}

TEST(DateTime, WithoutADateTheTextIsOfToday) {
  // Style 3 part 1 is eight digits of year, month and day, so comparing it with a year as text
  // checks that the year is no earlier.
  const std::string text = FormatDateTime(std::nullopt, 3, 1);
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_GE(text, "2024");
}

TEST(DateTime, FormatSystemTime) {
  const double date = MakeDateValue(2026, 3, 5, 15, 5, 9);
  EXPECT_EQ(FormatSystemTime(date, "d/M/yy", "H:m:s", false), "5/3/2615:5:9");
  // Quoted text is copied as is and '' gives one quote; with the last argument true, hh gives 15,
  // with false it gives 03.
  EXPECT_EQ(FormatSystemTime(date, "'year' yyyy ''", "hh", true), "year 2026 '15");
  EXPECT_EQ(FormatSystemTime(date, "", "hh", false), "03");
  EXPECT_EQ(FormatSystemTime(date, "", "", false), "");
  // A piece that does not fit 49 characters comes out empty.
  EXPECT_EQ(FormatSystemTime(date, std::string(49, '-'), "", false), std::string(49, '-'));
  EXPECT_EQ(FormatSystemTime(date, std::string(50, '-'), "ss", false), "09");
  // Half a second rounds to the next one, also across midnight.
  EXPECT_EQ(FormatSystemTime(MakeDateValue(2026, 3, 5, 23, 59, 59) + 0.6 / 86400, "yyyy-MM-dd ",
                             "HH:mm:ss", false),
            "2026-03-06 00:00:00");
  EXPECT_EQ(FormatSystemTime(-1.25, "yyyy-MM-dd ", "HH:mm", false), "1899-12-29 06:00");
}

TEST(DateTime, InvalidDatesGiveTheEmptyText) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e12, -1e12,
                     MakeDateValue(10000, 1, 1), MakeDateValue(99, 12, 31)})
    EXPECT_EQ(FormatDateTime(bad, 1, 0, 2), "") << bad;
  // Years 100 through 9999 are in range; values outside it, NaN and infinity give the empty text.
  EXPECT_EQ(FormatDateTime(MakeDateValue(100, 1, 1), 1, 1, 2), "0100-01-01");
  EXPECT_EQ(FormatDateTime(MakeDateValue(9999, 12, 31, 23, 59, 59), 1, 0, 2),
            "9999-12-31 23:59:59");
}

}  // namespace
}  // namespace foundation
