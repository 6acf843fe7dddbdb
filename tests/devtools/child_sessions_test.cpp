/*
 * Checks AttachChildSession, which sets up a newly attached child session: it sends Page.enable,
 * Runtime.enable and, unless gSkipDebuggerEnable is set, Debugger.enable, then
 * Target.setAutoAttach, replays the page's stored override records as commands on the child
 * session, and ends with Runtime.runIfWaitingForDebugger. Override records live in
 * gOverrideRecords under gOverrideLock, and replayed breakpoints go into gBreakpointRows under
 * gBreakpointLock; tests fill these globals directly and read them back. CommandRecorder captures
 * each command sent and supplies its answer, so tests can script replies or leave commands
 * unanswered.
 */
#include "devtools/child_sessions.h"

#include <gtest/gtest.h>

#include <mutex>

#include "command_recorder.h"
#include "core_fixture.h"

namespace devtools {
namespace {

using testing::CommandRecorder;

using testing::kOtherPage;
using testing::kPage;
constexpr int32_t kConnection = 5;

// Expected commands are concatenated without separators, just as Joined builds them.
const std::string kEnables = R"({"method":"Page.enable","sessionId":"S1"})"
                             R"({"method":"Runtime.enable","sessionId":"S1"})";
const std::string kAutoAttach =
    R"({"method":"Target.setAutoAttach","sessionId":"S1","params":{"autoAttach":true,)"
    R"("waitForDebuggerOnStart":true,"flatten":true}})";
const std::string kRun = R"({"method":"Runtime.runIfWaitingForDebugger","sessionId":"S1"})";

class ChildSessionTest : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Every test needs the connection slot for kPage claimed before it attaches.
    ASSERT_TRUE(ClaimConnectionSlot(kPage));
  }
};

void Store(OverrideRecord record) {
  // Every access to gOverrideRecords in these tests holds gOverrideLock.
  std::lock_guard<platform::RecursiveLock> guard(gOverrideLock);
  gOverrideRecords.push_back(std::move(record));
}

// Only kind and page key are set; every other field keeps its default.
OverrideRecord Record(int32_t kind, int32_t pageKey = kPage) {
  OverrideRecord record;
  record.kind = kind;
  record.pageKey = pageKey;
  return record;
}

std::string Joined(const std::vector<std::string>& commands) {
  std::string all;
  for (const auto& command : commands) all += command;
  return all;
}

// The commands between the auto-attach and the final run, joined.
std::string ReplayedPart(const std::vector<std::string>& commands) {
  // The first auto-attach and the last run mark the replayed part, "" when nothing was replayed.
  // When either is missing the whole text comes back inside a marker string, so the failed
  // comparison shows it.
  const std::string all = Joined(commands);
  const size_t begin = all.find(kAutoAttach);
  const size_t end = all.rfind(kRun);
  if (begin == std::string::npos || end == std::string::npos) return "<missing: " + all + ">";
  return all.substr(begin + kAutoAttach.size(), end - begin - kAutoAttach.size());
}

std::vector<OverrideRecord> RecordsOf(int32_t kind) {
  std::vector<OverrideRecord> found;
  std::lock_guard<platform::RecursiveLock> guard(gOverrideLock);
  for (const auto& record : gOverrideRecords) {
    if (record.kind == kind) found.push_back(record);
  }
  return found;
}

struct ReplayCase {
  const char* name;
  std::function<void(OverrideRecord&)> fill;
  int32_t kind;
  std::string expected;
};

OverrideRecord FullMetricsAllOmitted() {
  OverrideRecord record = Record(kOverrideDeviceMetrics);
  record.text1 = std::string(kNoTextArgument);
  record.text2 = std::string(kNoTextArgument);
  record.int1 = 0;
  record.int2 = -5;
  // The kNo constants mark arguments as left out. int1 0 and int2 -5 still go out as width 0 and
  // height 0, so the negative height is sent as 0.
  record.int3 = record.int4 = record.int5 = record.int6 = kNoIntArgument;
  record.real2 = record.real3 = kNoRealArgument;
  return record;
}

TEST_F(ChildSessionTest, EachKindIsReplayedAsItsCommand) {
  // Each case stores one record, attaches and compares the replayed text exactly, so field order
  // in the JSON matters. A rate of 0.5 is raised to 1.0, and a mobile-flag record alone replays
  // nothing.
  const std::vector<ReplayCase> cases = {
      {"script in code page 936", [](OverrideRecord& r) { r.text1 = "a='\xD6\xD0'"; },
       kOverrideInitScript,
       R"({"method":"Page.addScriptToEvaluateOnNewDocument","sessionId":"S1",)"
       R"("params":{"source":"a='\u4e2d'"}})"},
      {"script already UTF-8",
       [](OverrideRecord& r) {
         // flag1 1 marks text1 as UTF-8 already, so both script cases produce the same escaped
         // source.
         r.text1 = "b='\xE4\xB8\xAD'";
         r.flag1 = 1;
       },
       kOverrideInitScript,
       R"({"method":"Page.addScriptToEvaluateOnNewDocument","sessionId":"S1",)"
       R"("params":{"source":"b='\u4e2d'"}})"},
      {"pattern", [](OverrideRecord& r) { r.text2 = "XHR"; }, kOverrideInterceptionPattern,
       R"({"method":"Fetch.enable","sessionId":"S1","params":{"patterns":)"
       R"([{"resourceType":"XHR","requestStage":"Response"}]}})"},
      {"rate below 1", [](OverrideRecord& r) { r.real1 = 0.5; }, kOverrideCpuThrottling,
       R"({"method":"Emulation.setCPUThrottlingRate","sessionId":"S1","params":{"rate":1.0}})"},
      {"rate 4", [](OverrideRecord& r) { r.real1 = 4; }, kOverrideCpuThrottling,
       R"({"method":"Emulation.setCPUThrottlingRate","sessionId":"S1","params":{"rate":4.0}})"},
      {"touch without max points",
       [](OverrideRecord& r) {
         r.flag1 = 1;
         // kNoMaxTouchPoints leaves maxTouchPoints out, while int1 0 in the next case is sent as
         // maxTouchPoints 0 with enabled false.
         r.int1 = kNoMaxTouchPoints;
       },
       kOverrideTouchEmulation,
       R"({"method":"Emulation.setTouchEmulationEnabled","sessionId":"S1",)"
       R"("params":{"enabled":true}})"},
      {"touch with max points", [](OverrideRecord& r) { r.int1 = 0; }, kOverrideTouchEmulation,
       R"({"method":"Emulation.setTouchEmulationEnabled","sessionId":"S1",)"
       R"("params":{"enabled":false,"maxTouchPoints":0}})"},
      {"geolocation",
       [](OverrideRecord& r) {
         // real1, real2 and real3 become accuracy, latitude and longitude.
         r.real1 = 10;
         r.real2 = 31.5;
         r.real3 = -121.25;
       },
       kOverrideGeolocation,
       R"({"method":"Emulation.setGeolocationOverride","sessionId":"S1",)"
       R"("params":{"accuracy":10.0,"latitude":31.5,"longitude":-121.25}})"},
      {"user agent without language",
       [](OverrideRecord& r) {
         r.text1 = "UA/1";
         // With no language stored the params hold only userAgent and platform.
         r.text3 = "Linux";
       },
       kOverrideUserAgent,
       R"({"method":"Network.setUserAgentOverride","sessionId":"S1",)"
       R"("params":{"userAgent":"UA/1","platform":"Linux"}})"},
      {"simple metrics",
       [](OverrideRecord& r) {
         // text1 equal to kDeviceMetricsLabel selects the short form: scale, mobile, then height
         // from int2 and width from int1.
         r.text1 = std::string(kDeviceMetricsLabel);
         r.flag1 = 1;
         r.int2 = 800;
       },
       kOverrideDeviceMetrics,
       R"({"method":"Emulation.setDeviceMetricsOverride","sessionId":"S1","params":)"
       R"({"deviceScaleFactor":0.0,"mobile":true,"height":800,"width":0}})"},
      {"full metrics, all left out", [](OverrideRecord& r) { r = FullMetricsAllOmitted(); },
       kOverrideDeviceMetrics,
       R"({"method":"Emulation.setDeviceMetricsOverride","sessionId":"S1","params":)"
       R"({"deviceScaleFactor":0.0,"mobile":false,"width":0,"height":0}})"},
      {"full metrics, all given",
       [](OverrideRecord& r) {
         // With every optional argument given the long form is sent: orientation from text1 and
         // int7, dontSetVisibleSize from text2 being kTrueText, position from int5 and int6, scale
         // from real2, screenHeight from int4 before screenWidth from int3, and the viewport from
         // real3 to real7.
         r.real1 = 2;
         r.int1 = 360;
         r.int2 = 640;
         r.text1 = "portraitPrimary";
         r.int7 = 90;
         r.text2 = std::string(kTrueText);
         r.int5 = 1;
         r.int6 = 2;
         r.real2 = 0.5;
         r.int3 = 720;
         r.int4 = 1280;
         r.real3 = 0;
         r.real4 = 1;
         r.real5 = 100;
         r.real6 = 200;
         r.real7 = 1.5;
       },
       kOverrideDeviceMetrics,
       R"({"method":"Emulation.setDeviceMetricsOverride","sessionId":"S1","params":)"
       R"({"deviceScaleFactor":2.0,"mobile":false,"width":360,"height":640,)"
       R"("screenOrientation":{"type":"portraitPrimary","angle":90},"dontSetVisibleSize":true,)"
       R"("positionX":1,"positionY":2,"scale":0.5,"screenHeight":1280,"screenWidth":720,)"
       R"("viewport":{"x":0.0,"y":1.0,"width":100.0,"height":200.0,"scale":1.5}}})"},
      {"orientation",
       [](OverrideRecord& r) {
         r.real1 = 1;
         r.real2 = 2;
         r.real3 = 3;
       },
       kOverrideDeviceOrientation,
       R"({"method":"DeviceOrientation.setDeviceOrientationOverride","sessionId":"S1",)"
       R"("params":{"alpha":1.0,"beta":2.0,"gamma":3.0}})"},
      {"touch events for the mouse",
       [](OverrideRecord& r) {
         // flag1 and text1 become enabled and configuration.
         r.flag1 = 1;
         r.text1 = "mobile";
       },
       kOverrideEmitTouchEvents,
       R"({"method":"Emulation.setEmitTouchEventsForMouse","sessionId":"S1",)"
       R"("params":{"enabled":true,"configuration":"mobile"}})"},
      {"mobile flag alone", [](OverrideRecord& r) { r.flag1 = 1; }, kOverrideMobileFlag, ""},
      {"breakpoint by url",
       [](OverrideRecord& r) {
         // int1 and int2 are line and column and text2 the condition; without flag1, text1 is sent
         // as url.
         r.text1 = "http://x/a.js";
         r.text2 = "n>1";
         r.int1 = 3;
         r.int2 = 4;
       },
       kOverrideBreakpoint,
       R"({"sessionId":"S1","method":"Debugger.setBreakpointByUrl","params":)"
       R"({"lineNumber":3,"url":"http://x/a.js","columnNumber":4,"condition":"n>1"}})"},
      {"breakpoint by expression",
       [](OverrideRecord& r) {
         r.text1 = ".*\\.js";
         // flag1 1 sends text1 as urlRegex instead; unset line, column and condition go out as 0,
         // 0 and "".
         r.flag1 = 1;
       },
       kOverrideBreakpoint,
       R"({"sessionId":"S1","method":"Debugger.setBreakpointByUrl","params":)"
       R"({"lineNumber":0,"urlRegex":".*\\.js","columnNumber":0,"condition":""}})"},
      {"file chooser", [](OverrideRecord& r) { r.flag1 = 1; }, kOverrideFileChooserInterception,
       R"({"sessionId":"S1","method":"Page.setInterceptFileChooserDialog",)"
       R"("params":{"enabled":true}})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    {
      std::lock_guard<platform::RecursiveLock> guard(gOverrideLock);
      gOverrideRecords.clear();
    }
    // Records are cleared first so each replay holds only its own case. Kind and page key are set
    // again after fill, so a fill that replaces the whole record cannot change them.
    OverrideRecord record = Record(test.kind);
    test.fill(record);
    record.kind = test.kind;
    record.pageKey = kPage;
    Store(record);
    CommandRecorder recorder;
    // "iframe" is a target type that gets the full setup, unlike the types in
    // OtherTargetTypesAreOnlyLetRun.
    AttachChildSession("S1", kConnection, kPage, "T1", "iframe");
    EXPECT_EQ(ReplayedPart(recorder.Commands()), test.expected);
  }
}

TEST_F(ChildSessionTest, KindsAreReplayedInTheirOrderWithTheFirstRecordOfEachKind) {
  OverrideRecord agent = Record(kOverrideUserAgent);
  agent.text1 = "first";
  OverrideRecord laterAgent = agent;
  laterAgent.text1 = "second";
  OverrideRecord metrics = FullMetricsAllOmitted();
  OverrideRecord rate = Record(kOverrideCpuThrottling);
  rate.real1 = 2;
  // Stored as metrics, agent, later agent, rate, they replay as CPU throttling, user agent, device
  // metrics: the order follows the kinds, not the store, and only the first user-agent record is
  // used.
  for (const auto& record : {metrics, agent, laterAgent, rate}) Store(record);
  CommandRecorder recorder;
  AttachChildSession("S1", kConnection, kPage, "T1", "page");
  const std::string replayed = ReplayedPart(recorder.Commands());
  const size_t cpu = replayed.find("Emulation.setCPUThrottlingRate");
  const size_t ua = replayed.find("\"userAgent\":\"first\"");
  const size_t dm = replayed.find("Emulation.setDeviceMetricsOverride");
  EXPECT_LT(cpu, ua);
  EXPECT_LT(ua, dm);
  EXPECT_NE(dm, std::string::npos);
  EXPECT_EQ(replayed.find("second"), std::string::npos);
}

TEST_F(ChildSessionTest, EnableOrderWithAndWithoutTheDebugger) {
  // The flag decides only whether Debugger.enable is sent between the enables and the auto-attach.
  for (const int32_t skip : {0, 1}) {
    SCOPED_TRACE(skip);
    {
      std::lock_guard<platform::RecursiveLock> guard(gOptionsLock);
      gSkipDebuggerEnable = skip;
    }
    CommandRecorder recorder;
    AttachChildSession("S1", kConnection, kPage, "T1", "iframe");
    const std::string debugger = skip ? "" : R"({"method":"Debugger.enable","sessionId":"S1"})";
    EXPECT_EQ(Joined(recorder.Commands()), kEnables + debugger + kAutoAttach + kRun);
  }
}

TEST_F(ChildSessionTest, UnansweredCommandsAreSkippedAndTheChildStillRuns) {
  Store(Record(kOverrideFileChooserInterception));
  // Every command goes unanswered, yet the setup goes on past the file-chooser command and the run
  // is still sent last.
  CommandRecorder recorder([](const std::string&) { return std::nullopt; });
  AttachChildSession("S1", kConnection, kPage, "T1", "iframe");
  const auto commands = recorder.Commands();
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_NE(commands[3].find("Page.setInterceptFileChooserDialog"), std::string::npos);
  EXPECT_EQ(commands.back(), kRun);
}

TEST_F(ChildSessionTest, OtherTargetTypesAreOnlyLetRun) {
  Store(Record(kOverrideCpuThrottling));
  // Any other type, "Page" with a capital and the empty type among them, gets only the run
  // command, with no enables and no replay.
  for (const char* type : {"service_worker", "worker", "other", "Page", ""}) {
    SCOPED_TRACE(type);
    CommandRecorder recorder([](const std::string&) { return std::nullopt; });
    AttachChildSession("S1", kConnection, kPage, "T1", type);
    EXPECT_EQ(recorder.Commands(), std::vector<std::string>{kRun});
  }
}

TEST_F(ChildSessionTest, ScriptInstancesAreAppendedPerChildAndNeverReplayed) {
  OverrideRecord script = Record(kOverrideInitScript);
  script.handle = "h1";
  script.int8 = kPage;
  script.text1 = "one()";
  Store(script);
  script.handle = "h2";
  script.text1 = "two()";
  Store(script);
  int next = 0;
  std::mutex mutex;
  // Each addScript command gets the next identifier, so across children A, B and C the six script
  // commands receive 1 to 6.
  auto answer = [&](const std::string& command) -> std::optional<std::string> {
    if (command.find("addScriptToEvaluateOnNewDocument") == std::string::npos) return "{}";
    std::lock_guard<std::mutex> lock(mutex);
    return "{\"identifier\":\"" + std::to_string(++next) + "\"}";
  };
  for (const char* child : {"A", "B", "C"}) {
    CommandRecorder recorder(answer);
    AttachChildSession(child, kConnection, kPage, std::string("T") + child, "iframe");
    const std::string all = Joined(recorder.Commands());
    EXPECT_NE(all.find("one()"), std::string::npos);
    EXPECT_NE(all.find("two()"), std::string::npos);
    // One command per page record, however many instances exist.
    size_t count = 0;
    for (size_t at = all.find("addScript"); at != std::string::npos;
         at = all.find("addScript", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 2u);
  }
  // The two page records plus one instance per child and script give 2 + 3 × 2 = 8. records[2] is
  // A's first instance: text1 emptied, text2 the session, text3 the target id, text4 the returned
  // identifier, handle and page key copied; records[7] is C's second, with identifier 6.
  const auto records = RecordsOf(kOverrideInitScript);
  ASSERT_EQ(records.size(), 8u);
  const OverrideRecord& instance = records[2];  // child A, first script
  EXPECT_EQ(instance.text1, "");
  EXPECT_EQ(instance.text2, "A");
  EXPECT_EQ(instance.text3, "TA");
  EXPECT_EQ(instance.text4, "1");
  EXPECT_EQ(instance.handle, "h1");
  EXPECT_EQ(instance.pageKey, kPage);
  EXPECT_EQ(records[7].text2, "C");
  EXPECT_EQ(records[7].text4, "6");
}

TEST_F(ChildSessionTest, AnAnswerWithoutIdentifierWritesNoInstance) {
  OverrideRecord script = Record(kOverrideInitScript);
  script.text1 = "x()";
  Store(script);
  // The default answer carries no identifier, so only the stored page record remains.
  CommandRecorder recorder;
  AttachChildSession("S1", kConnection, kPage, "T1", "iframe");
  EXPECT_EQ(RecordsOf(kOverrideInitScript).size(), 1u);
}

TEST_F(ChildSessionTest, AnotherPagesRecordsAreNotSent) {
  OverrideRecord agent = Record(kOverrideUserAgent, kOtherPage);
  agent.text1 = "other";
  Store(agent);
  OverrideRecord script = Record(kOverrideInitScript, kOtherPage);
  script.text1 = "other()";
  Store(script);
  CommandRecorder recorder;
  AttachChildSession("S1", kConnection, kPage, "T1", "iframe");
  // Records keyed to kOtherPage are skipped, so nothing lies between auto-attach and run.
  EXPECT_EQ(ReplayedPart(recorder.Commands()), "");
}

TEST_F(ChildSessionTest, BreakpointsStopAtTheFirstUnansweredOne) {
  for (const char* url : {"u1", "u2", "u3"}) {
    OverrideRecord breakpoint = Record(kOverrideBreakpoint);
    breakpoint.text1 = url;
    breakpoint.text3 = std::string("name-") + url;
    breakpoint.int1 = 7;
    Store(breakpoint);
  }
  // u1 is answered with an id, u2 goes unanswered and u3 would get an empty object. Replay stops
  // after u2, so u3 is never sent, and only u1 yields a row, holding the name from text3, the url,
  // the line and the child's session id.
  CommandRecorder recorder([](const std::string& command) -> std::optional<std::string> {
    if (command.find("\"u1\"") != std::string::npos) return R"({"breakpointId":"bp1"})";
    if (command.find("\"u2\"") != std::string::npos) return std::nullopt;
    return "{}";
  });
  AttachChildSession("S1", kConnection, kPage, "T1", "iframe");
  const std::string replayed = ReplayedPart(recorder.Commands());
  EXPECT_NE(replayed.find("\"u2\""), std::string::npos);
  EXPECT_EQ(replayed.find("\"u3\""), std::string::npos);
  std::lock_guard<platform::RecursiveLock> guard(gBreakpointLock);
  ASSERT_EQ(gBreakpointRows.size(), 1u);
  const BreakpointRow& row = gBreakpointRows[0];
  EXPECT_EQ(row.breakpointId, "bp1");
  EXPECT_EQ(row.name, "name-u1");
  EXPECT_EQ(row.url, "u1");
  EXPECT_EQ(row.lineNumber, 7);
  EXPECT_EQ(row.sessionId, "S1");
  EXPECT_EQ(row.pageKey, kPage);
}

TEST_F(ChildSessionTest, AReplayedBreakpointReplacesTheSessionsEqualRow) {
  {
    std::lock_guard<platform::RecursiveLock> guard(gBreakpointLock);
    // The row for session S1 with the same url, line and page is replaced in place by the replayed
    // one, while the equal row without a session id is left alone, so the count stays 2.
    gBreakpointRows.push_back(BreakpointRow{"old", "n", "u1", 7, 0, kPage, "S1", 0, ""});
    gBreakpointRows.push_back(BreakpointRow{"page", "n", "u1", 7, 0, kPage, "", 0, ""});
  }
  OverrideRecord breakpoint = Record(kOverrideBreakpoint);
  breakpoint.text1 = "u1";
  breakpoint.int1 = 7;
  Store(breakpoint);
  CommandRecorder recorder(
      [](const std::string&) -> std::optional<std::string> { return R"({"breakpointId":"new"})"; });
  AttachChildSession("S1", kConnection, kPage, "T1", "iframe");
  std::lock_guard<platform::RecursiveLock> guard(gBreakpointLock);
  ASSERT_EQ(gBreakpointRows.size(), 2u);
  EXPECT_EQ(gBreakpointRows[0].breakpointId, "new");
  EXPECT_EQ(gBreakpointRows[1].breakpointId, "page");
}

}  // namespace
}  // namespace devtools
