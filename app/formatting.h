// The texts the main window shows: run clock, counts, statistics line, log line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace app {

// "000天:00时:05分:09秒": days to at least three digits, the rest to two.
std::string FormatRunTime(int32_t seconds);

// A count in short form: above 1000 in 千, above 10000 in 万, above 10000000 in
// 千万, above 100000000 in 亿, with up to three decimals rounded half up and no
// trailing zeros (1500 reads 1.5千, 12345 reads 1.235万); else the number.
std::string AbbreviateCount(int32_t count);

std::string StatisticsText(int32_t watched, int32_t liked, int32_t collected, int32_t commented);

// "2024年3月5日14时7分9秒>>message\r\n": the time drops zero seconds, then zero
// minutes, then a zero hour from its end.
std::string LogLineText(const platform::LocalTime& time, std::string_view message);

}  // namespace app
