#include "foundation/date_time.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstring>

#include "platform/clock.h"

namespace foundation {
namespace {

// Days from 1 January 1970 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  int64_t year;
  int month, day;
};

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

const int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);

struct DateParts {
  int64_t year;
  int month, day, hour, minute, second;
};

// The date value's calendar parts to the nearest second; a value outside the
// years 100 to 9999 is invalid. Before the epoch the fraction still counts
// forward from midnight: -1.25 is 29 December 1899, 06:00.
std::optional<DateParts> SplitDate(double date) {
  if (!(date > -657435.0 && date < 2958466.0)) return std::nullopt;
  double whole = std::trunc(date);
  int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
  int64_t days = static_cast<int64_t>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  const CivilDate civil = CivilFromDays(days + kOleEpochDays);
  if (civil.year < 100 || civil.year > 9999) return std::nullopt;
  return DateParts{civil.year,
                   civil.month,
                   civil.day,
                   static_cast<int>(seconds / 3600),
                   static_cast<int>(seconds / 60 % 60),
                   static_cast<int>(seconds % 60)};
}

void AppendNumber(std::string& out, int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// One picture: runs of a letter are fields, quoted text is literal, a
// two-byte character is copied whole, anything else stands as it is.
std::string FormatPicture(std::string_view picture, const DateParts& t, bool asTime,
                          bool force24Hour) {
  std::string out;
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (static_cast<unsigned char>(c) & 0x80) {
      out.append(picture.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '\'') {
      // Quoted text stands as it is; two quotes make one.
      ++i;
      if (i < picture.size() && picture[i] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      while (i < picture.size()) {
        if (picture[i] == '\'') {
          if (i + 1 < picture.size() && picture[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += picture[i++];
      }
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    const int width = run >= 2 ? 2 : 1;
    if (!asTime && c == 'y') {
      if (run >= 3)
        AppendNumber(out, t.year, 4);
      else
        AppendNumber(out, t.year % 100, width);
    } else if (!asTime && c == 'M' && run <= 2) {
      AppendNumber(out, t.month, width);
    } else if (!asTime && c == 'd' && run <= 2) {
      AppendNumber(out, t.day, width);
    } else if (asTime && c == 'H') {
      AppendNumber(out, t.hour, width);
    } else if (asTime && c == 'h') {
      const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
      AppendNumber(out, force24Hour ? t.hour : hour12, width);
    } else if (asTime && c == 'm') {
      AppendNumber(out, t.minute, width);
    } else if (asTime && c == 's') {
      AppendNumber(out, t.second, width);
    } else if (asTime && c == 't') {
      // No designator: the program's pictures never ask for one.
    } else {
      out.append(picture.substr(i, run));
    }
    i += run;
  }
  // The system's formatter writes into room for 49 characters and a terminator.
  return out.size() <= 49 ? out : std::string();
}

struct StylePictures {
  std::string_view date, time, monthDay, hourMinute, minuteSecond;
};

// In code page 936: 年 C4EA, 月 D4C2, 日 C8D5, 时 CAB1, 分 B7D6, 秒 C3EB.
constexpr StylePictures kStyles[] = {
    {"yyyy\xC4\xEAMM\xD4\xC2"
     "dd\xC8\xD5 ",
     "hh\xCA\xB1mm\xB7\xD6ss\xC3\xEB",
     "MM\xD4\xC2"
     "dd\xC8\xD5",
     "hh\xCA\xB1mm\xB7\xD6", "mm\xB7\xD6ss\xC3\xEB"},
    {"yyyy-MM-dd ", "hh:mm:ss", "MM-dd", "hh:mm", "mm:ss"},
    {"yyyy/MM/dd ", "hh/mm/ss", "MM/dd", "hh/mm", "mm/ss"},
    {"yyyyMMdd", "hhmmss", "MMdd", "hhmm", "mmss"},
};

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

double MakeDateValue(int year, int month, int day, int hour, int minute, int second) {
  const double days = static_cast<double>(DaysFromCivil(year, month, day) - kOleEpochDays);
  const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before the epoch the time of day still counts forward: -1.25 is 06:00
  // of the day before the epoch's eve.
  return days >= 0 ? days + time : days - time;
}

double NowDateValue() {
  const platform::LocalTime now = platform::Now();
  return MakeDateValue(now.year, now.month, now.day, now.hour, now.minute, now.second) +
         now.millisecond / 86400000.0;
}

std::string FormatDateTime(std::optional<double> date, int style, int part, int hourMode) {
  if (style < 0 || style > 3) style = 0;
  const StylePictures& pictures = kStyles[style];
  std::string_view datePicture, timePicture;
  switch (part) {
    case 1:
      datePicture = TrimBlanks(pictures.date);
      break;
    case 2:
      datePicture = pictures.monthDay;
      break;
    case 3:
      timePicture = pictures.time;
      break;
    case 4:
      timePicture = pictures.hourMinute;
      break;
    case 5:
      timePicture = pictures.minuteSecond;
      break;
    default:
      datePicture = pictures.date;
      timePicture = pictures.time;
  }
  const bool twentyFour = hourMode == 2 || (hourMode != 1 && LocaleUses24Hour() == 1);
  std::string time(timePicture);
  if (twentyFour)
    for (char& c : time)
      if (c == 'h') c = 'H';
  return FormatSystemTime(date.value_or(NowDateValue()), datePicture, time, false);
}

int LocaleUses24Hour() {
  // The user's time format, read once from the environment's locale without
  // changing the process locale.
  static const int uses24 = [] {
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!user) return 1;
    const char* format = nl_langinfo_l(T_FMT, user);
    const bool twelve = format && (std::strstr(format, "%I") || std::strstr(format, "%l") ||
                                   std::strstr(format, "%r"));
    freelocale(user);
    return twelve ? 0 : 1;
  }();
  return uses24;
}

std::string FormatSystemTime(double date, std::string_view datePicture,
                             std::string_view timePicture, bool force24Hour, uint32_t /*locale*/) {
  auto parts = SplitDate(date);
  if (!parts) return {};
  std::string text;
  if (!datePicture.empty()) text = FormatPicture(datePicture, *parts, false, force24Hour);
  if (!timePicture.empty()) text += FormatPicture(timePicture, *parts, true, force24Hour);
  return text;
}

}  // namespace foundation
