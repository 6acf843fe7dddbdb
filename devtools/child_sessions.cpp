/*
 * Brings a newly attached child session up to the state of its page. AttachChildSession enables
 * Page, Runtime and, unless the option is set, Debugger. It then turns on flattened auto-attach
 * with pause-on-start, replays the page's stored override records kind by kind, and finally
 * releases the paused child. The records are copied out of gOverrideRecords under gOverrideLock
 * first, so every command is sent and waited for without that lock held; only new script instances
 * and breakpoint rows are written back, each under its own lock. Commands are built one at a time
 * in a single CommandWriter, and each is waited for before the next begins.
 */
#include "devtools/child_sessions.h"

#include <array>
#include <cmath>
#include <mutex>
#include <string_view>
#include <utility>

#include "devtools/interception.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"

namespace devtools {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// The two strings are referenced, not copied, so a ChildTarget must not outlive the sessionId and
// targetId given to AttachChildSession.
struct ChildTarget {
  const std::string& sessionId;
  const std::string& targetId;
  int32_t connectionId;
  int32_t pageKey;
};

// One buffer and writer serve every command of an attach, one after another.
class CommandWriter {
 public:
  CommandWriter() {
    buffer_.Create();
    writer_.Create(buffer_);
  }

  // Opens the command object with its method and session; the caller adds
  // "params" and Send closes it with the id.
  foundation::JsonWriter& Begin(std::string_view method, const std::string& sessionId,
                                bool sessionFirst = false) {
    // Clearing and resetting drops the previous command, so a writer returned by an earlier Begin
    // must not be used after the next Begin.
    buffer_.Clear();
    writer_.Reset(buffer_);
    writer_.StartObject();
    // sessionFirst only moves "sessionId" ahead of "method" in the text; the members are the same
    // either way.
    if (sessionFirst) WriteSession(sessionId);
    writer_.Key("method");
    writer_.String(method);
    if (!sessionFirst) WriteSession(sessionId);
    return writer_;
  }

  // Waits for the answer on the child's page; callers compare the result with kCommandAnswered,
  // and `reply`, when given, is passed through to receive the answer.
  int Send(const ChildTarget& child, std::string* reply = nullptr) {
    return SendCommandAndWait(reply, child.connectionId, writer_, buffer_, child.pageKey);
  }
  // Sends without waiting for an answer; used for targets that get no settings.
  bool Post(int32_t connectionId) { return PostCommand(writer_, buffer_, connectionId); }

 private:
  void WriteSession(const std::string& sessionId) {
    writer_.Key("sessionId");
    writer_.String(sessionId);
  }

  foundation::JsonStringBuffer buffer_;
  foundation::JsonWriter writer_;
};

using RecordList = std::vector<OverrideRecord>;

// Real arguments that were left out are stored as kNoRealArgument, and a value within
// kNoRealTolerance of it counts as omitted.
bool IsOmittedReal(double value) {
  return std::fabs(value - kNoRealArgument) <= kNoRealTolerance;
}

// An unparsable reply yields "", and callers treat "" as no result whatever the failure.
std::string ReplyText(const std::string& reply, std::string_view pointer) {
  foundation::JsonDocument answer;
  if (!answer.Parse(reply)) return {};
  return answer.GetValueByPointer(pointer).GetString();
}

void SendEnable(CommandWriter& command, const ChildTarget& child, std::string_view method) {
  command.Begin(method, child.sessionId);
  command.Send(child);
}

// Only records answered with an identifier are kept. Each becomes an instance copy: the script
// text is dropped, text2 holds the child's session, text3 its target and text4 the identifier.
// CopyReplayedRecords later skips such copies because text2 is set. The lock is taken per push,
// after the wait.
void ReplayInitScripts(const RecordList& records, CommandWriter& command,
                       const ChildTarget& child) {
  for (const OverrideRecord& record : records) {
    auto& writer = command.Begin("Page.addScriptToEvaluateOnNewDocument", child.sessionId);
    writer.Key("params");
    writer.StartObject();
    writer.Key("source");
    writer.String(record.text1, record.flag1 != 0);
    writer.EndObject();
    std::string reply;
    if (command.Send(child, &reply) != kCommandAnswered) continue;
    std::string identifier = ReplyText(reply, "/result/identifier");
    if (identifier.empty()) continue;
    OverrideRecord instance = record;
    instance.text1.clear();
    instance.text2 = child.sessionId;
    instance.text3 = child.targetId;
    instance.text4 = std::move(identifier);
    Guard guard(gOverrideLock);
    gOverrideRecords.push_back(std::move(instance));
  }
}

void ReplayCpuThrottling(const RecordList& records, CommandWriter& command,
                         const ChildTarget& child) {
  // Like the other single-value kinds, only the first record of the kind is used. front() is
  // reached only after the caller has checked that the list is not empty.
  const OverrideRecord& record = records.front();
  auto& writer = command.Begin("Emulation.setCPUThrottlingRate", child.sessionId);
  writer.Key("params");
  writer.StartObject();
  // A real1 of 0.5 is sent as 1.0 and 4 is sent as 4; a value just under 1 but within the
  // tolerance is sent as it is.
  writer.Key("rate");
  // A rate below 1 would speed the page up; the browser takes 1 as "none".
  writer.Double(record.real1 - 1 >= -kNoRealTolerance ? record.real1 : 1.0);
  writer.EndObject();
  command.Send(child);
}

void ReplayTouchEmulation(const RecordList& records, CommandWriter& command,
                          const ChildTarget& child) {
  const OverrideRecord& record = records.front();
  auto& writer = command.Begin("Emulation.setTouchEmulationEnabled", child.sessionId);
  writer.Key("params");
  writer.StartObject();
  writer.Key("enabled");
  writer.Bool(record.flag1 != 0);
  // kNoMaxTouchPoints marks an omitted count, so in that case the member is left out of the
  // command.
  if (record.int1 != kNoMaxTouchPoints) {
    writer.Key("maxTouchPoints");
    writer.Int(record.int1);
  }
  writer.EndObject();
  command.Send(child);
}

void ReplayGeolocation(const RecordList& records, CommandWriter& command,
                       const ChildTarget& child) {
  const OverrideRecord& record = records.front();
  auto& writer = command.Begin("Emulation.setGeolocationOverride", child.sessionId);
  writer.Key("params");
  writer.StartObject();
  writer.Key("accuracy");
  writer.Double(record.real1);
  writer.Key("latitude");
  writer.Double(record.real2);
  writer.Key("longitude");
  writer.Double(record.real3);
  writer.EndObject();
  command.Send(child);
}

void ReplayUserAgent(const RecordList& records, CommandWriter& command, const ChildTarget& child) {
  const OverrideRecord& record = records.front();
  auto& writer = command.Begin("Network.setUserAgentOverride", child.sessionId);
  writer.Key("params");
  writer.StartObject();
  writer.Key("userAgent");
  writer.String(record.text1);
  // Empty language and platform texts are left out rather than sent empty.
  if (!record.text2.empty()) {
    writer.Key("acceptLanguage");
    writer.String(record.text2);
  }
  if (!record.text3.empty()) {
    writer.Key("platform");
    writer.String(record.text3);
  }
  writer.EndObject();
  command.Send(child);
}

void WriteIntMember(foundation::JsonWriter& writer, std::string_view key, int32_t value) {
  writer.Key(key);
  writer.Int(value);
}

void ReplayDeviceMetrics(const RecordList& records, CommandWriter& command,
                         const ChildTarget& child) {
  const OverrideRecord& record = records.front();
  auto& writer = command.Begin("Emulation.setDeviceMetricsOverride", child.sessionId);
  writer.Key("params");
  writer.StartObject();
  // Sizes below 1 are sent as 0: a width of -5 or 0 becomes 0, while 1280 stays 1280.
  const int32_t width = record.int1 < 1 ? 0 : record.int1;
  const int32_t height = record.int2 < 1 ? 0 : record.int2;
  // A record whose text1 equals kDeviceMetricsLabel takes the short form. It sends scale factor 0,
  // mobile, height and width, plus screen sizes only when they are positive; there is no
  // orientation, position, scale or viewport.
  if (record.text1 == kDeviceMetricsLabel) {
    writer.Key("deviceScaleFactor");
    writer.Double(0);
    writer.Key("mobile");
    writer.Bool(record.flag1 != 0);
    WriteIntMember(writer, "height", height);
    WriteIntMember(writer, "width", width);
    if (record.int4 > 0) WriteIntMember(writer, "screenHeight", record.int4);
    if (record.int3 > 0) WriteIntMember(writer, "screenWidth", record.int3);
  } else {
    writer.Key("deviceScaleFactor");
    writer.Double(record.real1);
    writer.Key("mobile");
    writer.Bool(record.flag1 != 0);
    WriteIntMember(writer, "width", width);
    WriteIntMember(writer, "height", height);
    // Each optional member below has its own sentinel: kNoTextArgument for texts, kNoIntArgument
    // for ints, and IsOmittedReal for reals.
    if (record.text1 != kNoTextArgument) {
      writer.Key("screenOrientation");
      writer.StartObject();
      writer.Key("type");
      writer.String(record.text1);
      WriteIntMember(writer, "angle", record.int7);
      writer.EndObject();
    }
    if (record.text2 != kNoTextArgument) {
      writer.Key("dontSetVisibleSize");
      // dontSetVisibleSize is true only when text2 equals kTrueText; any other present text sends
      // false.
      writer.Bool(record.text2 == kTrueText);
    }
    if (record.int5 != kNoIntArgument) WriteIntMember(writer, "positionX", record.int5);
    if (record.int6 != kNoIntArgument) WriteIntMember(writer, "positionY", record.int6);
    if (!IsOmittedReal(record.real2)) {
      writer.Key("scale");
      writer.Double(record.real2);
    }
    if (record.int4 != kNoIntArgument) WriteIntMember(writer, "screenHeight", record.int4);
    if (record.int3 != kNoIntArgument) WriteIntMember(writer, "screenWidth", record.int3);
    // Only x decides whether the viewport is sent. Once it is, all five reals go out, including
    // any that hold the omitted sentinel.
    if (!IsOmittedReal(record.real3)) {
      writer.Key("viewport");
      writer.StartObject();
      const std::pair<std::string_view, double> members[] = {{"x", record.real3},
                                                             {"y", record.real4},
                                                             {"width", record.real5},
                                                             {"height", record.real6},
                                                             {"scale", record.real7}};
      for (const auto& [key, value] : members) {
        writer.Key(key);
        writer.Double(value);
      }
      writer.EndObject();
    }
  }
  writer.EndObject();
  command.Send(child);
}

void ReplayDeviceOrientation(const RecordList& records, CommandWriter& command,
                             const ChildTarget& child) {
  const OverrideRecord& record = records.front();
  auto& writer = command.Begin("DeviceOrientation.setDeviceOrientationOverride", child.sessionId);
  writer.Key("params");
  writer.StartObject();
  writer.Key("alpha");
  writer.Double(record.real1);
  writer.Key("beta");
  writer.Double(record.real2);
  writer.Key("gamma");
  writer.Double(record.real3);
  writer.EndObject();
  command.Send(child);
}

void ReplayEmitTouchEvents(const RecordList& records, CommandWriter& command,
                           const ChildTarget& child) {
  const OverrideRecord& record = records.front();
  auto& writer = command.Begin("Emulation.setEmitTouchEventsForMouse", child.sessionId);
  writer.Key("params");
  writer.StartObject();
  writer.Key("enabled");
  writer.Bool(record.flag1 != 0);
  // An empty configuration is left out, not sent as an empty string.
  if (!record.text1.empty()) {
    writer.Key("configuration");
    writer.String(record.text1);
  }
  writer.EndObject();
  command.Send(child);
}

}  // namespace

// Rows match on page, session, url, line and column; the matched row is replaced as a whole,
// including its breakpoint id and condition.
void StoreBreakpointRow(BreakpointRow row) {
  // Declared before the guard, so the replaced row is destroyed only after the lock has been
  // released.
  BreakpointRow old;
  Guard guard(gBreakpointLock);
  for (auto& existing : gBreakpointRows) {
    if (existing.pageKey == row.pageKey && existing.sessionId == row.sessionId &&
        existing.url == row.url && existing.lineNumber == row.lineNumber &&
        existing.columnNumber == row.columnNumber) {
      old = std::exchange(existing, std::move(row));
      return;
    }
  }
  gBreakpointRows.push_back(std::move(row));
}

namespace {

// Built in a JsonDocument rather than the CommandWriter. The document is created anew for each
// record, so no member carries over from the previous command.
void ReplayBreakpoints(const RecordList& records, foundation::JsonDocument& document,
                       const ChildTarget& child) {
  for (const OverrideRecord& record : records) {
    document.Create();
    document.SetObject();
    const foundation::JsonHandle allocator = document.GetAllocator();
    document.AddMemberString("sessionId", child.sessionId, allocator);
    document.AddMemberString("method", "Debugger.setBreakpointByUrl", allocator);
    document.AddMemberObject("params", allocator);
    // The add gives back the object added to, not the new member.
    foundation::JsonValue params = document.FindMember("params");
    params.AddMemberInt("lineNumber", record.int1, allocator);
    // flag1 chooses whether text1 is sent as a url regex or as an exact url; the stored row keeps
    // the flag so the two can be told apart.
    params.AddMemberString(record.flag1 != 0 ? "urlRegex" : "url", record.text1, allocator);
    params.AddMemberInt("columnNumber", record.int2, allocator);
    params.AddMemberString("condition", record.text2, allocator, record.flag2 != 0);
    std::string reply;
    // The rest would most likely time out as well; the child must not wait on them.
    if (SendCommandAndWait(&reply, child.connectionId, document, child.pageKey) !=
        kCommandAnswered) {
      return;
    }
    std::string breakpointId = ReplyText(reply, "/result/breakpointId");
    // A reply without a breakpoint id skips storing that row, but the next record is still tried.
    if (breakpointId.empty()) continue;
    StoreBreakpointRow(BreakpointRow{std::move(breakpointId), record.text3, record.text1,
                                     record.int1, record.int2, child.pageKey, child.sessionId,
                                     record.flag1, record.text2});
  }
}

// The only command here built with the session member ahead of the method.
void ReplayFileChooserInterception(const RecordList& records, CommandWriter& command,
                                   const ChildTarget& child) {
  auto& writer =
      command.Begin("Page.setInterceptFileChooserDialog", child.sessionId, /*sessionFirst=*/true);
  writer.Key("params");
  writer.StartObject();
  writer.Key("enabled");
  writer.Bool(records.front().flag1 != 0);
  writer.EndObject();
  command.Send(child);
}

// The page's records by kind, in list order; instance scripts and the mobile
// flag are never replayed.
std::array<RecordList, 13> CopyReplayedRecords(int32_t pageKey) {
  // Index 0 is never filled; kinds 1 to 12 index the array directly, as the `has` lambda in
  // AttachChildSession does.
  std::array<RecordList, 13> byKind;
  Guard guard(gOverrideLock);
  for (const OverrideRecord& record : gOverrideRecords) {
    if (record.pageKey != pageKey || record.kind < 1 || record.kind > 12) continue;
    if (record.kind == kOverrideMobileFlag) continue;
    if (record.kind == kOverrideInitScript && !record.text2.empty()) continue;
    // Copies are taken so the replay can send and wait without holding gOverrideLock.
    byKind[static_cast<size_t>(record.kind)].push_back(record);
  }
  return byKind;
}

}  // namespace

void AttachChildSession(const std::string& sessionId, int32_t connectionId, int32_t pageKey,
                        const std::string& targetId, const std::string& targetType) {
  const ChildTarget child{sessionId, targetId, connectionId, pageKey};
  CommandWriter command;
  // Workers and other non-page targets get no settings. Their run command is posted without
  // waiting, so the call returns at once.
  if (targetType != "page" && targetType != "iframe") {
    command.Begin("Runtime.runIfWaitingForDebugger", sessionId);
    command.Post(connectionId);
    return;
  }

  bool skipDebugger = false;
  {
    Guard guard(gOptionsLock);
    // Read once under its lock, so a change made during the attach does not apply to this child.
    skipDebugger = gSkipDebuggerEnable != 0;
  }
  // The domains are enabled before any replay, so the Page, Runtime and Debugger commands below
  // are sent to a session with those domains on.
  SendEnable(command, child, "Page.enable");
  SendEnable(command, child, "Runtime.enable");
  if (!skipDebugger) SendEnable(command, child, "Debugger.enable");
  {
    // With waitForDebuggerOnStart, targets the child attaches to in turn start paused as well,
    // flattened onto the same connection.
    auto& writer = command.Begin("Target.setAutoAttach", sessionId);
    writer.Key("params");
    writer.StartObject();
    writer.Key("autoAttach");
    writer.Bool(true);
    writer.Key("waitForDebuggerOnStart");
    writer.Bool(true);
    writer.Key("flatten");
    writer.Bool(true);
    writer.EndObject();
    command.Send(child);
  }

  // The replay order is fixed here: init scripts first, then interception patterns, the emulation
  // kinds and breakpoints, with the file-chooser setting last before the release.
  const std::array<RecordList, 13> records = CopyReplayedRecords(pageKey);
  auto has = [&](OverrideKind kind) { return !records[kind].empty(); };
  if (has(kOverrideInitScript)) ReplayInitScripts(records[kOverrideInitScript], command, child);
  if (has(kOverrideInterceptionPattern)) {
    ReplayInterceptionPatternRecords(records[kOverrideInterceptionPattern], sessionId, connectionId,
                                     pageKey);
  }
  if (has(kOverrideCpuThrottling))
    ReplayCpuThrottling(records[kOverrideCpuThrottling], command, child);
  if (has(kOverrideTouchEmulation)) {
    ReplayTouchEmulation(records[kOverrideTouchEmulation], command, child);
  }
  if (has(kOverrideGeolocation)) ReplayGeolocation(records[kOverrideGeolocation], command, child);
  if (has(kOverrideUserAgent)) ReplayUserAgent(records[kOverrideUserAgent], command, child);
  if (has(kOverrideDeviceMetrics)) {
    ReplayDeviceMetrics(records[kOverrideDeviceMetrics], command, child);
  }
  if (has(kOverrideDeviceOrientation)) {
    ReplayDeviceOrientation(records[kOverrideDeviceOrientation], command, child);
  }
  if (has(kOverrideEmitTouchEvents)) {
    ReplayEmitTouchEvents(records[kOverrideEmitTouchEvents], command, child);
  }
  if (has(kOverrideBreakpoint)) {
    foundation::JsonDocument document;
    ReplayBreakpoints(records[kOverrideBreakpoint], document, child);
  }
  if (has(kOverrideFileChooserInterception)) {
    ReplayFileChooserInterception(records[kOverrideFileChooserInterception], command, child);
  }

  // Whatever failed above, the child must not stay paused.
  command.Begin("Runtime.runIfWaitingForDebugger", sessionId);
  // Waited for like the other commands, so the call returns only once the child has been told to
  // run or the wait has timed out.
  command.Send(child);
}

}  // namespace devtools
