// Local date and time as text in the program's four fixed styles. A date value
// is the OLE automation form: days since 30 December 1899, the fraction being
// the time of day, local time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

double MakeDateValue(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
double NowDateValue();

// Styles: 0 "yyyy年MM月dd日 hh时mm分ss秒", 1 "yyyy-MM-dd hh:mm:ss",
// 2 "yyyy/MM/dd hh/mm/ss", 3 "yyyyMMddhhmmss" (others count as 0). Parts: 0
// date and time (also any value outside 1 to 5), 1 date, 2 month and day,
// 3 time, 4 hour and minute, 5 minute and second. Hour mode: 1 twelve-hour
// (without a designator), 2 twenty-four-hour, else as the user's locale.
// Texts in code page 936; an invalid date gives the empty text.
std::string FormatDateTime(std::optional<double> date = std::nullopt, int style = 0, int part = 0,
                           int hourMode = 0);

// 1 when the user's locale writes times in twenty-four hours, else 0.
int LocaleUses24Hour();

// The date with a date picture and a time picture, date piece first (yyyy,
// yy, y, MM, M, dd, d; HH, H, hh, h, mm, m, ss, s; text in single quotes and
// every other character as it stands; no names or AM/PM designators).
// `force24Hour` makes hh and h count 24 hours. An empty picture, or a piece
// longer than 49 characters, gives an empty piece. The locale is the user's.
std::string FormatSystemTime(double date, std::string_view datePicture,
                             std::string_view timePicture, bool force24Hour, uint32_t locale = 0);

}  // namespace foundation
