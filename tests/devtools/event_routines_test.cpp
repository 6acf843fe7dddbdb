/*
 * Tests the event routine dispatchers: each one must find the row registered for a page key and
 * call its routine with converted arguments. Answers returned by the dialog and file-chooser
 * routines must become posted commands. RegisterSpies stores one spy row per handler table for a
 * page, and each spy writes a line into Calls. Tests take those lines and compare them with
 * expected strings. A CommandRecorder captures the commands posted while it exists. Breakpoint
 * rows and handler tables are shared globals, each guarded by the lock passed alongside it.
 */
#include "devtools/event_routines.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "command_recorder.h"
#include "core_fixture.h"

namespace devtools {
namespace {

using testing::CommandRecorder;

using testing::kOtherPage;
using testing::kPage;
// The connection number given to the dispatchers; it shows up as 6 in the paused and network
// lines.
constexpr int32_t kConnection = 6;

// What the spies saw, one line per call: the routine's name and its
// arguments joined by "|".
class Calls {
 public:
  // Streams each argument after a "|", so Add("x", 1, true) yields "x|1|1", because bools stream
  // as 1 or 0. The line is built outside the lock and only appended under it.
  template <typename... Args>
  void Add(const std::string& name, const Args&... args) {
    std::ostringstream line;
    line << name;
    ((line << "|" << args), ...);
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line.str());
  }
  // Returns the lines gathered so far and leaves the list empty, so each case sees only its own
  // calls.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class RoutineTest : public testing::CoreTest {
 protected:
  // Stores a spy in every handler table for pageKey, with userText "user<pageKey>"; the expected
  // lines show kPage giving "user51" and page 51. The lambdas capture calls_ and this by
  // reference, so the fixture must outlive the rows they sit in.
  void RegisterSpies(int32_t pageKey) {
    auto& c = calls_;
    const std::string user = "user" + std::to_string(pageKey);
    // Console, dialog, download, file-chooser and frame-stopped rows share gOptionsLock, while
    // debugger, web-socket and network rows each have a lock of their own.
    StoreHandlerRow(gConsoleHandlers, gOptionsLock,
                    HandlerRow<ConsoleRoutine>{
                        [&c](const std::string& type, const std::string& argType, double number,
                             int64_t whole, const std::string& text, bool boolean,
                             const std::string& frames, const std::string& userText) {
                          c.Add("console", type, argType, number, whole, text, boolean, frames,
                                userText);
                        },
                        user, pageKey});
    StoreHandlerRow(gDialogClosedHandlers, gOptionsLock,
                    HandlerRow<DialogClosedRoutine>{
                        [&c](bool result, const std::string& input, const std::string& userText) {
                          c.Add("dialogClosed", result, input, userText);
                        },
                        user, pageKey});
    StoreHandlerRow(
        gDownloadHandlers, gOptionsLock,
        HandlerRow<DownloadWillBeginRoutine>{
            [&c](const std::string& frame, const std::string& url, const std::string& userText) {
              c.Add("download", frame, url, userText);
            },
            user, pageKey});
    // These two spies return answer_, which the dispatcher may turn into a command; the other
    // spies return nothing.
    StoreHandlerRow(gDialogOpeningHandlers, gOptionsLock,
                    HandlerRow<DialogOpeningRoutine>{
                        [&c, this](bool handler, const std::string& message,
                                   const std::string& type, const std::string& url,
                                   const std::string& prompt, const std::string& userText) {
                          c.Add("dialogOpening", handler, message, type, url, prompt, userText);
                          return answer_;
                        },
                        user, pageKey});
    StoreHandlerRow(
        gFileChooserHandlers, gOptionsLock,
        HandlerRow<FileChooserRoutine>{[&c, this](const std::string& userText, bool single) {
                                         c.Add("fileChooser", userText, single);
                                         return answer_;
                                       },
                                       user, pageKey});
    StoreHandlerRow(gDebuggerPausedHandlers, gDebuggerPausedLock,
                    HandlerRow<DebuggerPausedRoutine>{
                        [&c](const std::string& userText, const std::string& name,
                             const std::string& id, const std::string& frame, int32_t connection,
                             const std::string& session, int32_t page) {
                          c.Add("paused", userText, name, id, frame, connection, session, page);
                        },
                        user, pageKey});
    // A web-socket row holds one callback per event kind, filled in field by field before it is
    // stored.
    WebSocketHandlerRow sockets;
    sockets.onClosed = [&c](const std::string& id, const std::string& u) {
      c.Add("wsClosed", id, u);
    };
    sockets.onCreated = [&c](const std::string& id, const std::string& u, const std::string& url) {
      c.Add("wsCreated", id, u, url);
    };
    sockets.onFrameError = [&c](const std::string& id, const std::string& u,
                                const std::string& error) { c.Add("wsError", id, u, error); };
    sockets.onFrameReceived = [&c](const std::string& id, const std::string& u, int32_t opcode,
                                   bool mask, const std::string& payload) {
      c.Add("wsReceived", id, u, opcode, mask, payload);
    };
    sockets.onFrameSent = [&c](const std::string& id, const std::string& u, int32_t opcode,
                               bool mask, const std::string& payload) {
      c.Add("wsSent", id, u, opcode, mask, payload);
    };
    sockets.onHandshakeResponse = [&c](const std::string& id, const std::string& u,
                                       const std::string& json) {
      c.Add("wsResponse", id, u, json);
    };
    sockets.onWillSendHandshake = [&c](const std::string& id, const std::string& u,
                                       const std::string& json) {
      c.Add("wsRequest", id, u, json);
    };
    sockets.userText = user;
    sockets.pageKey = pageKey;
    // Moved in, because the row carries seven callbacks and its own userText and pageKey.
    StoreHandlerRow(gWebSocketHandlers, gWebSocketHandlerLock, std::move(sockets));
    // Network rows are built the same way, with one callback per network event kind.
    NetworkHandlerRow network;
    network.onRequestWillBeSent = [&c](const std::string& id, const std::string& session,
                                       const std::string& message, const std::string& u,
                                       int32_t page) {
      c.Add("willBeSent", id, session, message, u, page);
    };
    network.onServedFromCache = [&c](const std::string& id, const std::string& session,
                                     const std::string& u,
                                     int32_t page) { c.Add("fromCache", id, session, u, page); };
    network.onResponseReceived = [&c](const std::string& id, const std::string& session,
                                      const std::string& message, const std::string& u,
                                      int32_t page) {
      c.Add("response", id, session, message, u, page);
    };
    network.onDataReceived = [&c](const std::string& id, const std::string& session, int32_t length,
                                  int32_t encoded, int32_t connection, const std::string& u,
                                  int32_t page) {
      c.Add("data", id, session, length, encoded, connection, u, page);
    };
    network.onLoadingFinished = [&c](const std::string& id, const std::string& session,
                                     int32_t encoded, int32_t connection, const std::string& u,
                                     int32_t page) {
      c.Add("finished", id, session, encoded, connection, u, page);
    };
    network.userText = user;
    network.pageKey = pageKey;
    StoreHandlerRow(gNetworkHandlers, gNetworkHandlerLock, std::move(network));
    StoreHandlerRow(gFrameStoppedHandlers, gOptionsLock,
                    HandlerRow<FrameStoppedRoutine>{
                        [&c](int64_t time, const std::string& key, const std::string& userText) {
                          c.Add("frameStopped", time, key, userText);
                        },
                        user, pageKey});
  }

  // Filled by every spy, for all registered pages.
  Calls calls_;
  // What the dialog-opening and file-chooser spies return; empty unless a test sets it.
  std::string answer_;
};

TEST_F(RoutineTest, EachEventReachesItsRoutineWithItsArguments) {
  // Spies for both pages show that dispatch picks the row by page key: every expected line carries
  // user51, never the other page's text.
  RegisterSpies(kPage);
  RegisterSpies(kOtherPage);
  CommandRecorder recorder;
  // Passed through unchanged in the willBeSent and response lines, unlike console strings, which
  // are converted.
  const std::string message = "{\"method\":\"Network.requestWillBeSent\",\"x\":\"\xE4\xB8\xAD\"}";
  struct Case {
    const char* name;
    std::function<void()> dispatch;
    std::string expected;
  };
  // Web-socket kinds 1 to 7 map to closed, created, error, received, sent, response and request,
  // and network kinds 1 to 5 map to willBeSent, fromCache, response, data and finished. In the
  // data case, the arguments 30 and 40 arrive as encoded 30 and length 40, so the line reads
  // "40|30".
  const std::vector<Case> cases = {
      {"console number",
       [] {
         // The number 7 fills both the double and the whole-number fields, and the frames field
         // carries the callFrames array serialized again, without the conversion that string
         // values get.
         DispatchConsoleEvent(
             R"({"method":"Runtime.consoleAPICalled","params":{"type":"log","args":)"
             R"([{"type":"number","value":7}],"stackTrace":{"callFrames":[{"url":"\u4e2d"}]}}})",
             kPage);
       },
       "console|log|number|7|7||0|[{\"url\":\"\xE4\xB8\xAD\"}]|user51"},
      {"console fraction",
       [] {
         // For -2.5, the whole-number field gets -2, not -3.
         DispatchConsoleEvent(
             R"({"params":{"type":"warn","args":[{"type":"number","value":-2.5}]}})", kPage);
       },
       "console|warn|number|-2.5|-2||0||user51"},
      {"console text in code page 936",
       [] {
         // As the case name says, string values are converted to code page 936, and the number
         // fields stay 0.
         DispatchConsoleEvent(
             R"({"params":{"type":"log","args":[{"type":"string","value":"\u4e2d"}]}})", kPage);
       },
       "console|log|string|0|0|\xD6\xD0|0||user51"},
      {"console boolean",
       [] {
         // true shows up as 1 in the boolean slot, and the string slot stays empty.
         DispatchConsoleEvent(
             R"({"params":{"type":"log","args":[{"type":"boolean","value":true}]}})", kPage);
       },
       "console|log|boolean|0|0||1||user51"},
      {"console without arguments",
       [] { DispatchConsoleEvent(R"({"params":{"type":"clear","args":[]}})", kPage); },
       "console|clear||0|0||0||user51"},
      {"dialog closed", [] { DispatchDialogClosed(true, "typed", kConnection, kPage); },
       "dialogClosed|1|typed|user51"},
      {"download", [] { DispatchDownloadWillBegin("F1", "http://d/x", kConnection, kPage); },
       "download|F1|http://d/x|user51"},
      {"dialog opening",
       [] { DispatchDialogOpening(true, "m", "alert", "http://u", "p", kConnection, kPage, ""); },
       "dialogOpening|1|m|alert|http://u|p|user51"},
      {"file chooser single", [] { HandleFileChooser("selectSingle", kConnection, kPage, "", 5); },
       "fileChooser|user51|1"},
      {"file chooser multiple",
       [] { HandleFileChooserLegacy("selectMultiple", kConnection, kPage, ""); },
       "fileChooser|user51|0"},
      {"ws closed", [] { DispatchWebSocketEvent(1, "R1", 0, false, "", kPage); },
       "wsClosed|R1|user51"},
      {"ws created", [] { DispatchWebSocketEvent(2, "R1", 0, false, "ws://h", kPage); },
       "wsCreated|R1|user51|ws://h"},
      {"ws error", [] { DispatchWebSocketEvent(3, "R1", 0, false, "bad", kPage); },
       "wsError|R1|user51|bad"},
      {"ws received", [] { DispatchWebSocketEvent(4, "R1", 1, true, "hi", kPage); },
       "wsReceived|R1|user51|1|1|hi"},
      {"ws sent", [] { DispatchWebSocketEvent(5, "R1", 2, false, "yo", kPage); },
       "wsSent|R1|user51|2|0|yo"},
      {"ws response", [] { DispatchWebSocketEvent(6, "R1", 0, false, "{\"s\":1}", kPage); },
       "wsResponse|R1|user51|{\"s\":1}"},
      {"ws request", [] { DispatchWebSocketEvent(7, "R1", 0, false, "{\"h\":2}", kPage); },
       "wsRequest|R1|user51|{\"h\":2}"},
      {"will be sent",
       [&] { DispatchNetworkEvent(1, message, kPage, kConnection, "Q1", "S1", 0, 0); },
       "willBeSent|Q1|S1|" + message + "|user51|51"},
      {"from cache", [] { DispatchNetworkEvent(2, "", kPage, kConnection, "Q1", "", 0, 0); },
       "fromCache|Q1||user51|51"},
      {"response", [&] { DispatchNetworkEvent(3, message, kPage, kConnection, "Q1", "", 0, 0); },
       "response|Q1||" + message + "|user51|51"},
      {"data", [] { DispatchNetworkEvent(4, "", kPage, kConnection, "Q1", "S1", 30, 40); },
       "data|Q1|S1|40|30|6|user51|51"},
      {"finished", [] { DispatchNetworkEvent(5, "", kPage, kConnection, "Q1", "S1", 30, 40); },
       "finished|Q1|S1|30|6|user51|51"},
      {"frame stopped", [] { CallFrameStoppedRoutine(1234, "F1+-*/S1", kPage); },
       "frameStopped|1234|F1+-*/S1|user51"},
      {"unknown kinds call nothing",
       [] {
         // Kind 8 is past the web-socket range and kind 0 is below the network range, so no
         // routine is called.
         DispatchWebSocketEvent(8, "R1", 0, false, "", kPage);
         DispatchNetworkEvent(0, "", kPage, kConnection, "Q1", "", 0, 0);
       },
       ""},
      {"a page without rows calls nothing",
       [] {
         // Page 99 has no rows, so nothing is called, not even for input that is not JSON.
         DispatchConsoleEvent("not json", 99);
         DispatchDialogClosed(true, "", kConnection, 99);
         DispatchWebSocketEvent(2, "R1", 0, false, "", 99);
         DispatchNetworkEvent(1, "", 99, kConnection, "Q1", "", 0, 0);
       },
       ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    test.dispatch();
    const auto lines = calls_.Take();
    // An empty expectation means the dispatch must call no routine at all.
    if (test.expected.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{test.expected});
    }
  }
  // No answer was given, so nothing but nothing was posted.
  EXPECT_TRUE(recorder.Commands().empty());
}

// Only answers that parse as JSON objects are posted. The dispatcher keeps the answer's own
// fields, adds the method, and adds "sessionId" only when the session is not empty. The file
// chooser also puts backendNodeId into params, creating params if the answer has none; 8589934593
// is larger than 32 bits and still comes through whole.
TEST_F(RoutineTest, AnswersArePostedAsCommandsOnlyWhenTheyAreJsonObjects) {
  RegisterSpies(kPage);
  struct Case {
    const char* name;
    std::string answer;
    std::function<void()> dispatch;
    std::string expected;  // empty: nothing posted
  };
  const std::vector<Case> cases = {
      {"empty dialog answer", "",
       [] { DispatchDialogOpening(false, "m", "alert", "u", "", kConnection, kPage, "S1"); }, ""},
      {"dialog answer not JSON", "accept",
       [] { DispatchDialogOpening(false, "m", "alert", "u", "", kConnection, kPage, "S1"); }, ""},
      {"dialog answer not an object", "[1]",
       [] { DispatchDialogOpening(false, "m", "alert", "u", "", kConnection, kPage, "S1"); }, ""},
      {"dialog answer for a child session", R"({"params":{"accept":true}})",
       [] { DispatchDialogOpening(false, "m", "alert", "u", "", kConnection, kPage, "S1"); },
       R"({"params":{"accept":true},"method":"Page.handleJavaScriptDialog","sessionId":"S1"})"},
      {"dialog answer for the page", R"({"params":{"accept":false,"promptText":"\u4e2d"}})",
       [] { DispatchDialogOpening(false, "m", "prompt", "u", "", kConnection, kPage, ""); },
       R"({"params":{"accept":false,"promptText":"\u4e2d"},"method":"Page.handleJavaScriptDialog"})"},
      {"file chooser without params", "{}",
       [] { HandleFileChooser("selectSingle", kConnection, kPage, "S1", 8589934593); },
       R"({"method":"DOM.setFileInputFiles","params":{"backendNodeId":8589934593},"sessionId":"S1"})"},
      {"file chooser with params", R"({"params":{"files":["/a"]}})",
       [] { HandleFileChooser("selectMultiple", kConnection, kPage, "", 3); },
       R"({"params":{"files":["/a"],"backendNodeId":3},"method":"DOM.setFileInputFiles"})"},
      {"legacy file chooser", R"({"params":{"action":"accept","files":["/a"]}})",
       [] { HandleFileChooserLegacy("selectSingle", kConnection, kPage, "S2"); },
       R"({"params":{"action":"accept","files":["/a"]},"method":"Page.handleFileChooser",)"
       R"("sessionId":"S2"})"},
      {"empty file chooser answer", "",
       [] { HandleFileChooser("selectSingle", kConnection, kPage, "S1", 1); }, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Set before dispatching, because the spy returns it as its answer.
    answer_ = test.answer;
    // A new recorder for each case, so only that case's commands are compared.
    CommandRecorder recorder;
    test.dispatch();
    const auto commands = recorder.Commands();
    if (test.expected.empty()) {
      EXPECT_TRUE(commands.empty());
    } else {
      EXPECT_EQ(commands, std::vector<std::string>{test.expected});
    }
    // The spy is called once even when its answer is rejected.
    EXPECT_EQ(calls_.Take().size(), 1u);
  }
}

TEST_F(RoutineTest, APauseIsAlwaysResumedAndReportedOnlyForAKnownBreakpoint) {
  {
    std::lock_guard<platform::RecursiveLock> guard(gBreakpointLock);
    // Both rows use the id "bp1" but belong to different pages; the pause on kPage reports "mine",
    // so the lookup matches both the breakpoint id and the page.
    gBreakpointRows = {{"bp1", "other page", "u", 1, 0, kOtherPage, "", 0, ""},
                       {"bp1", "mine", "u", 1, 0, kPage, "S1", 0, ""}};
  }
  struct Case {
    const char* name;
    bool registered;
    std::string breakpoint;
    std::string session;
    std::string expectedCall;
    std::string expectedResume;
  };
  // Debugger.resume is posted in every case, with sessionId only when the session is not empty.
  // The paused line appears only for a known breakpoint that has a routine.
  const std::vector<Case> cases = {
      {"known breakpoint", true, "bp1", "S1", "paused|user51|mine|bp1|CF|6|S1|51",
       R"({"method":"Debugger.resume","sessionId":"S1"})"},
      {"unknown breakpoint", true, "bp9", "", "", R"({"method":"Debugger.resume"})"},
      {"no breakpoint hit", true, "", "", "", R"({"method":"Debugger.resume"})"},
      {"no routine", false, "bp1", "S3", "", R"({"method":"Debugger.resume","sessionId":"S3"})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Re-registering replaces this page's rows; the last case removes only the paused row to show
    // that resume does not depend on it.
    if (test.registered) {
      RegisterSpies(kPage);
    } else {
      RemoveHandlerRow(gDebuggerPausedHandlers, gDebuggerPausedLock, kPage);
    }
    CommandRecorder recorder;
    HandleDebuggerPaused(kConnection, kPage, test.breakpoint, "CF", test.session);
    const auto lines = calls_.Take();
    if (test.expectedCall.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{test.expectedCall});
    }
    EXPECT_EQ(recorder.Commands(), std::vector<std::string>{test.expectedResume});
  }
}

TEST_F(RoutineTest, RegistrationKeepsOneRowPerPage) {
  RegisterSpies(kPage);
  // Storing a second download row for kPage replaces the spy row instead of adding one.
  StoreHandlerRow(gDownloadHandlers, gOptionsLock,
                  HandlerRow<DownloadWillBeginRoutine>{nullptr, "silenced", kPage});
  {
    std::lock_guard<platform::RecursiveLock> guard(gOptionsLock);
    ASSERT_EQ(gDownloadHandlers.size(), 1u);
    EXPECT_EQ(gDownloadHandlers[0].userText, "silenced");
  }
  // The replacing row has no routine, so this dispatch calls nothing; the empty Take at the end
  // covers this too.
  DispatchDownloadWillBegin("F", "u", kConnection, kPage);
  // Removal reports true only while a row for the page exists.
  EXPECT_TRUE(RemoveHandlerRow(gWebSocketHandlers, gWebSocketHandlerLock, kPage));
  EXPECT_FALSE(RemoveHandlerRow(gWebSocketHandlers, gWebSocketHandlerLock, kPage));
  DispatchWebSocketEvent(2, "R1", 0, false, "ws://h", kPage);
  EXPECT_TRUE(calls_.Take().empty());
}

}  // namespace
}  // namespace devtools
