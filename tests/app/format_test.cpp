/*
 * Checks the text formatters against fixed strings in code page 936: run time, abbreviated counts,
 * the statistics line and the log line.
 */
#include "app/formatting.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace app {
namespace {

// This holds only when the narrow literals in this source are stored in code page 936, which every
// other expectation in the file relies on.
TEST(FormatTexts, LiteralsAreCodePage936) {
  const char8_t utf8[] = u8"年月日时分秒天，：【】“”！、＋编辑框_日志";
  EXPECT_EQ(std::string("年月日时分秒天，：【】“”！、＋编辑框_日志"),
            platform::Utf8ToGbk(reinterpret_cast<const char*>(utf8)));
}

// Days are padded to at least three digits and grow beyond that, so 1000 days gives four; hours,
// minutes and seconds take two digits each.
TEST(FormatRunTime, PadsDaysToThreeAndTheRestToTwo) {
  const struct {
    int32_t seconds;
    const char* text;
  } cases[] = {
      {0, "000天:00时:00分:00秒"},
      {5 * 60 + 9, "000天:00时:05分:09秒"},
      {86400 + 2 * 3600 + 3 * 60 + 4, "001天:02时:03分:04秒"},
      {99 * 86400 + 86399, "099天:23时:59分:59秒"},
      {1000 * 86400, "1000天:00时:00分:00秒"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRunTime(c.seconds), c.text) << c.seconds;
}

// A count equal to a step stays in the lower unit (10000 gives 10千, 10001 gives 1万). Up to three
// decimals are shown and trailing zeros are dropped (1500 gives 1.5千, 2000 gives 2千).
TEST(FormatCount, AbbreviatesAboveEachStep) {
  const struct {
    int32_t count;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1000"},
      {1001, "1.001千"},
      {1500, "1.5千"},
      {2000, "2千"},
      {10000, "10千"},
      {10001, "1万"},
      // 1.2345 has no exact binary form; counted in thousandths it rounds up.
      {12345, "1.235万"},
      {10005, "1.001万"},
      {10000000, "1000万"},
      {10000001, "1千万"},
      {100000000, "10千万"},
      {100000001, "1亿"},
      {2147483647, "21.475亿"},
  };
  for (const auto& c : cases) EXPECT_EQ(AbbreviateCount(c.count), c.text) << c.count;
}

TEST(FormatStatistics, ReadsTheFourCounters) {
  // The four counters go in fixed order, each one abbreviated: 12345 gives 1.235万 and 1001 gives
  // 1.001千.
  EXPECT_EQ(StatisticsText(12345, 0, 999, 1001),
            "已刷1.235万个视频，点赞0个，收藏999个，评论1.001千条");
}

// Only trailing zero parts are dropped, so 0:0:9 keeps 0时0分, and hours and minutes are not padded
// (9时5分). Each line ends in >>, the message and CRLF.
TEST(FormatLogLine, DropsZeroTimePartsFromTheEnd) {
  const struct {
    int hour, minute, second;
    const char* line;
  } cases[] = {
      {14, 7, 9, "2024年3月5日14时7分9秒>>m\r\n"}, {14, 7, 0, "2024年3月5日14时7分>>m\r\n"},
      {14, 0, 0, "2024年3月5日14时>>m\r\n"},       {0, 0, 0, "2024年3月5日>>m\r\n"},
      {9, 5, 0, "2024年3月5日9时5分>>m\r\n"},      {9, 0, 0, "2024年3月5日9时>>m\r\n"},
      {0, 0, 9, "2024年3月5日0时0分9秒>>m\r\n"},
  };
  for (const auto& c : cases) {
    const platform::LocalTime time{2024, 3, 5, c.hour, c.minute, c.second, 0, 2};
    EXPECT_EQ(LogLineText(time, "m"), c.line) << c.hour << ":" << c.minute << ":" << c.second;
  }
}

}  // namespace
}  // namespace app
