/*
 * Builds each setting command without a connection and checks three things about it. The first is
 * the exact message text, rendered by CommandText through BeginSessionCommand and a MessageWriter
 * the way the controller sends it. The second is the OverrideRecord the command carries, compared
 * field by field through Describe. The third is the message the core rebuilds from that record
 * when a child session attaches. The replay suite pushes the record into gOverrideRecords under
 * gOverrideLock for a claimed page key, attaches a child, and compares its params with those of
 * the sent message. Cases print only their names through PrintTo, so test names stay readable.
 */
#include "page/setting_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>

#include "devtools/child_sessions.h"
#include "devtools/override_kinds.h"
#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"
#include "page/message_writer.h"
#include "tests/devtools/command_recorder.h"
#include "tests/devtools/core_fixture.h"

namespace page {
namespace {

using devtools::OverrideRecord;

// The message as it leaves the controller, before the core adds "id".
std::string CommandText(const SettingCommand& command, std::string_view sessionId = {}) {
  // BeginSessionCommand opens the outer object and writes the optional sessionId, the method and
  // the params; closing the object is left to the caller.
  MessageWriter message;
  BeginSessionCommand(message, sessionId, command.method, command.params);
  message.Writer().EndObject();
  return message.Buffer().GetString(true);
}

// Takes everything from "params": to the end, so messages whose sessionId or method sit
// differently still compare equal. The result is empty when there are no params.
std::string ParamsPart(const std::string& message) {
  const size_t at = message.find("\"params\":");
  return at == std::string::npos ? std::string() : message.substr(at);
}

// Every field, so a wrong or stray one shows in the failure.
std::string Describe(const OverrideRecord& r) {
  std::ostringstream out;
  // Seventeen significant digits tell apart any two different doubles, so a real field that is off
  // only in its last bits still shows.
  out.precision(17);
  out << "kind=" << r.kind << " flag1=" << r.flag1 << " flag2=" << r.flag2 << " text1=[" << r.text1
      << "] text2=[" << r.text2 << "] text3=[" << r.text3 << "] text4=[" << r.text4
      << "] real=" << r.real1 << "," << r.real2 << "," << r.real3 << "," << r.real4 << ","
      << r.real5 << "," << r.real6 << "," << r.real7 << " int=" << r.int1 << "," << r.int2 << ","
      << r.int3 << "," << r.int4 << "," << r.int5 << "," << r.int6 << "," << r.int7 << "," << r.int8
      << " handle=[" << r.handle << "] pageKey=" << r.pageKey;
  return out.str();
}

// Only kind and what fill sets differ from a default OverrideRecord, so the builder must leave
// every other field at its default too.
OverrideRecord Expected(int32_t kind, const std::function<void(OverrideRecord&)>& fill) {
  OverrideRecord record;
  record.kind = kind;
  fill(record);
  return record;
}

// The text a record holds for an omitted text argument, as a std::string so it can be assigned to
// the text fields.
const std::string kNoText(devtools::kNoTextArgument);

// Every field is set, including a negative height, a zero screen width and a negative screen
// height, to show which values are written as given and which are changed. FullMetricsGiven writes
// height -3 as 0 but keeps screenWidth 0 and screenHeight -7.
FullDeviceMetrics EveryMetric() {
  FullDeviceMetrics m;
  m.mobile = true;
  m.width = 400;
  m.height = -3;
  m.screenWidth = 0;
  m.screenHeight = -7;
  m.deviceScaleFactor = 2;
  m.scale = 0.5;
  m.screenOrientation = ScreenOrientation{"landscapePrimary", 90};
  m.positionX = 11;
  m.positionY = 12;
  m.dontSetVisibleSize = false;
  m.viewport = Viewport{1, 2, 300, 200, 1.5};
  return m;
}

struct MessageCase {
  const char* name;
  SettingCommand command;
  std::string expected;
};

// Test names carry the case name, not the bytes of the case.
void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

class SettingMessageTest : public ::testing::TestWithParam<MessageCase> {};

// The whole text is compared, so key order matters as much as the values.
TEST_P(SettingMessageTest, WritesParamsInOrder) {
  EXPECT_EQ(CommandText(GetParam().command), GetParam().expected);
}

// In these cases, an empty language or platform is left out of the user agent. The short metrics
// form always writes deviceScaleFactor 0.0, turns a negative width or height into 0, and writes
// screen sizes only when they are positive. A CPU rate below one becomes 1.0, but 0.99999995 is
// kept as given. maxTouchPoints is left out only for nullopt, so 0 is written. Download behavior 1
// with a path gives allow with downloadPath, 1 without a path gives default, 2 gives deny, and any
// other value gives default.
INSTANTIATE_TEST_SUITE_P(
    Commands, SettingMessageTest,
    ::testing::Values(
        MessageCase{"UserAgentWithoutLanguage",
                    UserAgentOverrideCommand("Mobile UA", "", "Linux armv7l"),
                    R"({"method":"Network.setUserAgentOverride","params":{"userAgent":"Mobile UA",)"
                    R"("platform":"Linux armv7l"}})"},
        MessageCase{"UserAgentFull", UserAgentOverrideCommand("UA", "zh-CN", "Win32"),
                    R"({"method":"Network.setUserAgentOverride","params":{"userAgent":"UA",)"
                    R"("acceptLanguage":"zh-CN","platform":"Win32"}})"},
        MessageCase{"UserAgentAlone", UserAgentOverrideCommand("", "", ""),
                    R"({"method":"Network.setUserAgentOverride","params":{"userAgent":""}})"},
        MessageCase{"MobileMetrics", DeviceMetricsOverrideCommand(568, 1080, 568, 1080, true),
                    R"({"method":"Emulation.setDeviceMetricsOverride","params":{)"
                    R"("deviceScaleFactor":0.0,"mobile":true,"height":1080,"width":568,)"
                    R"("screenHeight":1080,"screenWidth":568}})"},
        MessageCase{"MetricsNotPositive", DeviceMetricsOverrideCommand(-5, 0, 0, -1, false),
                    R"({"method":"Emulation.setDeviceMetricsOverride","params":{)"
                    R"("deviceScaleFactor":0.0,"mobile":false,"height":0,"width":0}})"},
        MessageCase{"MobileFlag", MobileOverrideCommand(true),
                    R"({"method":"Emulation.setDeviceMetricsOverride","params":{)"
                    R"("deviceScaleFactor":0.0,"mobile":true,"height":0,"width":0}})"},
        MessageCase{"FullMetricsOmitted", FullDeviceMetricsOverrideCommand({}),
                    R"({"method":"Emulation.setDeviceMetricsOverride","params":{)"
                    R"("deviceScaleFactor":0.0,"mobile":false,"width":0,"height":0}})"},
        MessageCase{"FullMetricsGiven", FullDeviceMetricsOverrideCommand(EveryMetric()),
                    R"({"method":"Emulation.setDeviceMetricsOverride","params":{)"
                    R"("deviceScaleFactor":2.0,"mobile":true,"width":400,"height":0,)"
                    R"("screenOrientation":{"type":"landscapePrimary","angle":90},)"
                    R"("dontSetVisibleSize":false,"positionX":11,"positionY":12,"scale":0.5,)"
                    R"("screenHeight":-7,"screenWidth":0,)"
                    R"("viewport":{"x":1.0,"y":2.0,"width":300.0,"height":200.0,"scale":1.5}}})"},
        MessageCase{"TouchForMouse", EmitTouchEventsForMouseCommand(true, "mobile"),
                    R"({"method":"Emulation.setEmitTouchEventsForMouse","params":{"enabled":true,)"
                    R"("configuration":"mobile"}})"},
        MessageCase{"TouchForMouseNoConfiguration", EmitTouchEventsForMouseCommand(false, ""),
                    R"({"method":"Emulation.setEmitTouchEventsForMouse","params":{)"
                    R"("enabled":false}})"},
        MessageCase{"RateBelowOne", CpuThrottlingRateCommand(0.5),
                    R"({"method":"Emulation.setCPUThrottlingRate","params":{"rate":1.0}})"},
        MessageCase{"RateWithinTolerance", CpuThrottlingRateCommand(0.99999995),
                    R"({"method":"Emulation.setCPUThrottlingRate","params":{"rate":0.99999995}})"},
        MessageCase{"RateFour", CpuThrottlingRateCommand(4),
                    R"({"method":"Emulation.setCPUThrottlingRate","params":{"rate":4.0}})"},
        MessageCase{"TouchWithoutPoints", TouchEmulationCommand(true, std::nullopt),
                    R"({"method":"Emulation.setTouchEmulationEnabled","params":{"enabled":true}})"},
        MessageCase{"TouchZeroPoints", TouchEmulationCommand(true, 0),
                    R"({"method":"Emulation.setTouchEmulationEnabled","params":{"enabled":true,)"
                    R"("maxTouchPoints":0}})"},
        MessageCase{"Geolocation", GeolocationOverrideCommand(10, 31.25, -121.5),
                    R"({"method":"Emulation.setGeolocationOverride","params":{"accuracy":10.0,)"
                    R"("latitude":31.25,"longitude":-121.5}})"},
        MessageCase{"Orientation", DeviceOrientationOverrideCommand(0, 45.5, -90),
                    R"({"method":"DeviceOrientation.setDeviceOrientationOverride","params":{)"
                    R"("alpha":0.0,"beta":45.5,"gamma":-90.0}})"},
        MessageCase{"DialogWithoutPrompt", JavaScriptDialogCommand(true, "", false),
                    R"({"method":"Page.handleJavaScriptDialog","params":{"accept":true}})"},
        // Program text is code page 936 on the way in and UTF-8 on the wire;
        // text the caller marks as UTF-8 keeps its bytes.
        MessageCase{"DialogPromptConverted", JavaScriptDialogCommand(false, "\xD5\xE6", false),
                    "{\"method\":\"Page.handleJavaScriptDialog\",\"params\":{\"accept\":false,"
                    "\"promptText\":\"\xE7\x9C\x9F\"}}"},
        MessageCase{"DialogPromptUtf8", JavaScriptDialogCommand(true, "\xE7\x9C\x9F", true),
                    "{\"method\":\"Page.handleJavaScriptDialog\",\"params\":{\"accept\":true,"
                    "\"promptText\":\"\xE7\x9C\x9F\"}}"},
        MessageCase{"DownloadAllow", DownloadBehaviorCommand(1, "/tmp/d", false),
                    R"({"method":"Page.setDownloadBehavior","params":{"downloadPath":"/tmp/d",)"
                    R"("behavior":"allow"}})"},
        MessageCase{"DownloadAllowWithoutPath", DownloadBehaviorCommand(1, "", false),
                    R"({"method":"Page.setDownloadBehavior","params":{"behavior":"default"}})"},
        MessageCase{"DownloadDeny", DownloadBehaviorCommand(2, "/tmp/d", false),
                    R"({"method":"Page.setDownloadBehavior","params":{"behavior":"deny"}})"},
        MessageCase{"DownloadOther", DownloadBehaviorCommand(3, "/tmp/d", false),
                    R"({"method":"Page.setDownloadBehavior","params":{"behavior":"default"}})"},
        MessageCase{"DownloadNegative", DownloadBehaviorCommand(-1, "", false),
                    R"({"method":"Page.setDownloadBehavior","params":{"behavior":"default"}})"},
        MessageCase{"Cache", CacheDisabledCommand(true),
                    R"({"method":"Network.setCacheDisabled","params":{"cacheDisabled":true}})"},
        MessageCase{"FileChooser", InterceptFileChooserCommand(false),
                    R"({"method":"Page.setInterceptFileChooserDialog","params":{)"
                    R"("enabled":false}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// By default sessionId comes before the method. A command with empty params, like the clear here,
// writes no "params" key at all.
TEST(SessionCommandTest, ChildSessionIdComesFirstOrAfterMethod) {
  const SettingCommand command = CacheDisabledCommand(false);
  EXPECT_EQ(CommandText(command, "S1"),
            R"({"sessionId":"S1","method":"Network.setCacheDisabled","params":{)"
            R"("cacheDisabled":false}})");
  // The writer is reused: each command starts from an empty buffer.
  MessageWriter message;
  BeginSessionCommand(message, "S1", command.method, command.params);
  message.Writer().EndObject();
  // SessionIdPlace::kAfterMethod moves the sessionId behind the method. The expected text holds
  // only this second command, so beginning a command discards what the writer held before.
  BeginSessionCommand(message, "S2", "Emulation.clearGeolocationOverride", {},
                      SessionIdPlace::kAfterMethod);
  message.Writer().EndObject();
  EXPECT_EQ(message.Buffer().GetString(true),
            R"({"method":"Emulation.clearGeolocationOverride","sessionId":"S2"})");
}

struct RecordCase {
  const char* name;
  SettingCommand command;
  OverrideRecord expected;
};

void PrintTo(const RecordCase& c, std::ostream* out) {
  *out << c.name;
}

class SettingRecordTest : public ::testing::TestWithParam<RecordCase> {};

// Comparing the Describe strings rather than the records themselves prints every field of both
// sides on failure.
TEST_P(SettingRecordTest, KeepsTheArgumentsAsGiven) {
  const SettingCommand& command = GetParam().command;
  ASSERT_TRUE(command.record.has_value());
  EXPECT_EQ(Describe(*command.record), Describe(GetParam().expected));
}

// Records keep the raw arguments where the messages change them. The width of -5 stays -5, the
// rate of 0.5 stays 0.5, and the height of -3 stays -3. The kind numbers are compared as they
// stand.
INSTANTIATE_TEST_SUITE_P(
    Records, SettingRecordTest,
    ::testing::Values(
        RecordCase{"UserAgent", UserAgentOverrideCommand("UA", "", "Linux armv7l"),
                   Expected(6,
                            [](OverrideRecord& r) {
                              r.text1 = "UA";
                              r.text3 = "Linux armv7l";
                            })},
        RecordCase{"ShortMetrics", DeviceMetricsOverrideCommand(-5, 1080, 0, 1080, true),
                   Expected(7,
                            [](OverrideRecord& r) {
                              r.flag1 = 1;
                              // The short metrics form labels its record with kDeviceMetricsLabel
                              // in text1 and keeps width, height and screen height in int1, int2
                              // and int4.
                              r.text1 = devtools::kDeviceMetricsLabel;
                              r.int1 = -5;
                              r.int2 = 1080;
                              r.int4 = 1080;
                            })},
        RecordCase{"MobileFlag", MobileOverrideCommand(true),
                   Expected(10, [](OverrideRecord& r) { r.flag1 = 1; })},
        RecordCase{"FullMetricsOmitted", FullDeviceMetricsOverrideCommand({}),
                   Expected(7,
                            [](OverrideRecord& r) {
                              // Absent optional fields are stored as the no-argument markers: the
                              // orientation type and dontSetVisibleSize as text, scale and the
                              // first viewport value as reals, and screen sizes and positions as
                              // ints. Fields that are not optional stay at their defaults.
                              r.text1 = kNoText;
                              r.text2 = kNoText;
                              r.real2 = devtools::kNoRealArgument;
                              r.real3 = devtools::kNoRealArgument;
                              r.int3 = r.int4 = r.int5 = r.int6 = devtools::kNoIntArgument;
                            })},
        RecordCase{"FullMetricsGiven", FullDeviceMetricsOverrideCommand(EveryMetric()),
                   Expected(7,
                            [](OverrideRecord& r) {
                              // The mapping from EveryMetric is as follows. text1 holds the
                              // orientation type and text2 holds dontSetVisibleSize as kFalseText.
                              // real1 holds deviceScaleFactor, real2 holds scale, and real3 to
                              // real7 hold viewport x, y, width, height and scale. int1 to int7
                              // hold width, height, screenWidth, screenHeight, positionX,
                              // positionY and the orientation angle.
                              r.flag1 = 1;
                              r.text1 = "landscapePrimary";
                              r.text2 = devtools::kFalseText;
                              r.real1 = 2;
                              r.real2 = 0.5;
                              r.real3 = 1;
                              r.real4 = 2;
                              r.real5 = 300;
                              r.real6 = 200;
                              r.real7 = 1.5;
                              r.int1 = 400;
                              r.int2 = -3;
                              r.int3 = 0;
                              r.int4 = -7;
                              r.int5 = 11;
                              r.int6 = 12;
                              r.int7 = 90;
                            })},
        RecordCase{"TouchForMouse", EmitTouchEventsForMouseCommand(true, "mobile"),
                   Expected(9,
                            [](OverrideRecord& r) {
                              r.flag1 = 1;
                              r.text1 = "mobile";
                            })},
        RecordCase{"Rate", CpuThrottlingRateCommand(0.5),
                   Expected(3, [](OverrideRecord& r) { r.real1 = 0.5; })},
        RecordCase{"TouchWithoutPoints", TouchEmulationCommand(false, std::nullopt),
                   Expected(4, [](OverrideRecord& r) { r.int1 = devtools::kNoMaxTouchPoints; })},
        RecordCase{"TouchPoints", TouchEmulationCommand(true, 5),
                   Expected(4,
                            [](OverrideRecord& r) {
                              r.flag1 = 1;
                              r.int1 = 5;
                            })},
        RecordCase{"Geolocation", GeolocationOverrideCommand(10, 31.25, -121.5),
                   Expected(5,
                            [](OverrideRecord& r) {
                              r.real1 = 10;
                              r.real2 = 31.25;
                              r.real3 = -121.5;
                            })},
        RecordCase{"Orientation", DeviceOrientationOverrideCommand(1, 2, 3),
                   Expected(8,
                            [](OverrideRecord& r) {
                              r.real1 = 1;
                              r.real2 = 2;
                              r.real3 = 3;
                            })},
        RecordCase{"FileChooser", InterceptFileChooserCommand(true),
                   Expected(12, [](OverrideRecord& r) { r.flag1 = 1; })}),
    [](const auto& info) { return std::string(info.param.name); });

// Dialog, download and cache commands carry no record, so nothing is kept for replay to a child
// attached later.
TEST(SettingRecordTest, SessionOnlySettingsKeepNoRecord) {
  EXPECT_FALSE(JavaScriptDialogCommand(true, "x", false).record);
  EXPECT_FALSE(DownloadBehaviorCommand(1, "/tmp", false).record);
  EXPECT_FALSE(CacheDisabledCommand(true).record);
}

// The core rebuilds each stored setting for a child that attaches later; it
// must carry the same params the controller sent.
struct ReplayCase {
  const char* name;
  SettingCommand command;
};

void PrintTo(const ReplayCase& c, std::ostream* out) {
  *out << c.name;
}

class ReplayTest : public devtools::testing::CoreTest,
                   public ::testing::WithParamInterface<ReplayCase> {};

// The record is a copy of the command's own, tied to page key 41, and the child S1 attaches to
// that page. The recorder captures what the core sends, and the last message naming the method is
// taken as the replay. Only the params parts are compared, since the replay also carries the
// child's sessionId.
TEST_P(ReplayTest, ReplayedParamsMatchTheSentOnes) {
  constexpr int32_t kPage = 41;
  // Claims a connection slot under the page key that both the record and the child use.
  ASSERT_TRUE(devtools::ClaimConnectionSlot(kPage));
  const SettingCommand& command = GetParam().command;
  ASSERT_TRUE(command.record.has_value());
  OverrideRecord record = *command.record;
  record.pageKey = kPage;
  {
    // gOverrideLock guards gOverrideRecords; the suite helpers take the same lock.
    std::lock_guard<platform::RecursiveLock> guard(devtools::gOverrideLock);
    devtools::gOverrideRecords.push_back(record);
  }
  devtools::testing::CommandRecorder recorder;
  devtools::AttachChildSession("S1", 3, kPage, "T1", "iframe");
  std::string replayed;
  // Quoting the method keeps it from matching inside a longer method name.
  const std::string method = "\"" + std::string(command.method) + "\"";
  for (const std::string& message : recorder.Commands()) {
    if (message.find(method) != std::string::npos) replayed = message;
  }
  EXPECT_EQ(ParamsPart(replayed), ParamsPart(CommandText(command))) << replayed;
}

// Sets dontSetVisibleSize to true and drops scale and viewport, so present and absent optional
// fields are mixed in one record.
FullDeviceMetrics VisibleSizeKept() {
  FullDeviceMetrics m = EveryMetric();
  m.dontSetVisibleSize = true;
  m.scale.reset();
  m.viewport.reset();
  return m;
}

// The clamped cases, RateBelowOne and MetricsNotPositive, store raw values, as the record test
// shows. Replay must therefore apply the same changes as the first send to match its params.
INSTANTIATE_TEST_SUITE_P(
    StoredSettings, ReplayTest,
    ::testing::Values(
        ReplayCase{"UserAgentPlatform", UserAgentOverrideCommand("UA", "", "Linux armv7l")},
        ReplayCase{"UserAgentLanguage", UserAgentOverrideCommand("UA", "en", "")},
        ReplayCase{"MobileMetrics", DeviceMetricsOverrideCommand(568, 1080, 568, 1080, true)},
        ReplayCase{"MetricsNotPositive", DeviceMetricsOverrideCommand(-5, 0, 0, 0, false)},
        ReplayCase{"FullMetricsOmitted", FullDeviceMetricsOverrideCommand({})},
        ReplayCase{"FullMetricsGiven", FullDeviceMetricsOverrideCommand(EveryMetric())},
        ReplayCase{"FullMetricsVisibleSize", FullDeviceMetricsOverrideCommand(VisibleSizeKept())},
        ReplayCase{"TouchForMouse", EmitTouchEventsForMouseCommand(true, "mobile")},
        ReplayCase{"TouchForMouseOff", EmitTouchEventsForMouseCommand(false, "")},
        ReplayCase{"RateBelowOne", CpuThrottlingRateCommand(0.5)},
        ReplayCase{"Rate", CpuThrottlingRateCommand(2.5)},
        ReplayCase{"TouchWithoutPoints", TouchEmulationCommand(true, std::nullopt)},
        ReplayCase{"TouchZeroPoints", TouchEmulationCommand(true, 0)},
        ReplayCase{"Geolocation", GeolocationOverrideCommand(10, 31.25, -121.5)},
        ReplayCase{"Orientation", DeviceOrientationOverrideCommand(0, 45.5, -90)},
        ReplayCase{"FileChooser", InterceptFileChooserCommand(true)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace page
