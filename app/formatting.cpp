/*
 * Builds the window's display texts from plain numbers and a local time, using only integer
 * arithmetic and string concatenation.
 */
#include "app/formatting.h"

#include <array>

namespace app {
namespace {

// Pads with leading zeros up to `width`; a longer number is left whole.
std::string Padded(int64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

struct CountUnit {
  int64_t above;
  int64_t divisor;
  std::string_view name;
};

// Tried largest first, and the first unit that the count exceeds wins, so 10000 reads as 10千 and
// 10000001 as 1千万.
constexpr std::array<CountUnit, 4> kCountUnits = {{
    {100000000, 100000000, "亿"},
    {10000000, 10000000, "千万"},
    {10000, 10000, "万"},
    {1000, 1000, "千"},
}};

}  // namespace

std::string FormatRunTime(int32_t seconds) {
  // For example, 90061 s is 1 day with 3661 s left, which is 1 h with 61 s left, which is 1 min
  // and 1 s: "001天:01时:01分:01秒".
  const int32_t days = seconds / 86400;
  int32_t rest = seconds - days * 86400;
  const int32_t hours = rest / 3600;
  rest -= hours * 3600;
  const int32_t minutes = rest / 60;
  const int32_t secs = rest - minutes * 60;
  return Padded(days, 3) + "天:" + Padded(hours, 2) + "时:" + Padded(minutes, 2) +
         "分:" + Padded(secs, 2) + "秒";
}

std::string AbbreviateCount(int32_t count) {
  for (const CountUnit& unit : kCountUnits) {
    if (count <= unit.above) continue;
    // Thousandths in whole numbers: a binary fraction would round 1.2345 down.
    const int64_t thousandths = (int64_t{count} * 1000 + unit.divisor / 2) / unit.divisor;
    std::string text = std::to_string(thousandths / 1000);
    std::string fraction = Padded(thousandths % 1000, 3);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text + std::string(unit.name);
  }
  return std::to_string(count);
}

std::string StatisticsText(int32_t watched, int32_t liked, int32_t collected, int32_t commented) {
  return "已刷" + AbbreviateCount(watched) + "个视频，点赞" + AbbreviateCount(liked) + "个，收藏" +
         AbbreviateCount(collected) + "个，评论" + AbbreviateCount(commented) + "条";
}

std::string LogLineText(const platform::LocalTime& time, std::string_view message) {
  std::string line = std::to_string(time.year) + "年" + std::to_string(time.month) + "月" +
                     std::to_string(time.day) + "日";
  // Each branch keeps every larger part, so 14:00:09 still prints 14时0分9秒; only zeros at the end
  // are dropped.
  if (time.second != 0) {
    line += std::to_string(time.hour) + "时" + std::to_string(time.minute) + "分" +
            std::to_string(time.second) + "秒";
  } else if (time.minute != 0) {
    line += std::to_string(time.hour) + "时" + std::to_string(time.minute) + "分";
  } else if (time.hour != 0) {
    line += std::to_string(time.hour) + "时";
  }
  line += ">>";
  line += message;
  line += "\r\n";
  return line;
}

}  // namespace app
