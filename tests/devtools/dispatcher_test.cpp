/*
 * Feeds CDP-style JSON messages through DispatchMessageBlocks and checks which event route runs
 * and with which arguments. SpyRoutes replaces the routes in CurrentEventRoutes with recorders and
 * restores the saved set when it is destroyed. Dispatch wraps the message, and a key built by
 * BuildDispatchKey(7, 3, kind), in HeapBlocks. Because of that key, 7 shows up as the page
 * argument p and 3 as the c argument. The last test shows that replies and error replies fill
 * their pending rows and signal their events.
 */
#include "devtools/dispatcher.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "core_fixture.h"
#include "devtools/message_kind.h"

namespace devtools {
namespace {

using testing::CoreTest;

// Spy routes that write each call as "name(arg|arg|...)".
class SpyRoutes {
 public:
  // saved_ copies the routes before they are overwritten, so the destructor can put them back.
  SpyRoutes() : saved_(CurrentEventRoutes()) {
    EventRoutes& r = CurrentEventRoutes();
    r.dialogClosed = [this](bool result, const std::string& input, int32_t c, int32_t p) {
      Record("dialogClosed", result, input, c, p);
    };
    r.dialogOpening = [this](bool h, const std::string& m, const std::string& t,
                             const std::string& u, const std::string& d, int32_t c, int32_t p,
                             const std::string& s) {
      Record("dialogOpening", h, m, t, u, d, c, p, s);
    };
    r.forgetTarget = [this](const std::string& t, int32_t p) { Record("forgetTarget", t, p); };
    r.attachChildSession = [this](const std::string& s, int32_t c, int32_t p, const std::string& t,
                                  const std::string& ty) { Record("attach", s, c, p, t, ty); };
    r.downloadWillBegin = [this](const std::string& f, const std::string& u, int32_t c, int32_t p) {
      Record("download", f, u, c, p);
    };
    r.contextCreated = [this](int64_t id, const std::string& f, const std::string& s, int32_t p) {
      Record("context", id, f, s, p);
    };
    r.frameStoppedLoading = [this](const std::string& f, const std::string& s, int32_t p) {
      Record("frameStopped", f, s, p);
    };
    r.frameStartedLoading = [this](const std::string& f, int32_t p) {
      Record("frameStarted", f, p);
    };
    r.requestIntercepted = [this](const std::string& e, int32_t c, int32_t p,
                                  const std::string& s) { Record("intercepted", e, c, p, s); };
    r.debuggerPaused = [this](int32_t c, int32_t p, const std::string& b, const std::string& f,
                              const std::string& s) { Record("paused", c, p, b, f, s); };
    r.webSocketEvent = [this](int32_t k, const std::string& id, int32_t op, bool mask,
                              const std::string& text,
                              int32_t p) { Record("webSocket", k, id, op, mask, text, p); };
    r.fileChooser = [this](const std::string& m, int32_t c, int32_t p, const std::string& s,
                           int64_t node) { Record("fileChooser", m, c, p, s, node); };
    r.fileChooserLegacy = [this](const std::string& m, int32_t c, int32_t p, const std::string& s) {
      Record("fileChooserLegacy", m, c, p, s);
    };
    r.networkEvent = [this](int32_t k, const std::string& msg, int32_t p, int32_t c,
                            const std::string& id, const std::string& s, int32_t enc,
                            int32_t len) { Record("network", k, msg, p, c, id, s, enc, len); };
    r.windowOpen = [this](const std::string& u, const std::string& n, int32_t c, int32_t p) {
      Record("windowOpen", u, n, c, p);
    };
  }
  ~SpyRoutes() { CurrentEventRoutes() = saved_; }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  // The fold expression writes every argument, with "|" between them. A bool prints as 1 or 0, and
  // an empty string leaves nothing between two separators, as in "frameStopped(F2||7)".
  template <typename... Args>
  void Record(const char* name, const Args&... args) {
    std::ostringstream out;
    out << name << "(";
    const char* separator = "";
    ((out << separator << args, separator = "|"), ...);
    out << ")";
    // The lock guards calls_ between recording and Calls().
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(out.str());
  }

  EventRoutes saved_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Routes as an event unless told otherwise; the reply test passes the reply kinds.
void Dispatch(const std::string& message, MessageKind kind = MessageKind::kEvent) {
  DispatchMessageBlocks(std::make_unique<HeapBlock>(message),
                        std::make_unique<HeapBlock>(BuildDispatchKey(7, 3, kind)));
}

// A few things the expected calls show. Fetch.requestPaused and Network.requestWillBeSent pass the
// whole message, while other network events pass it empty. dataReceived gives encodedDataLength 4
// before dataLength 10. The WebSocket kinds run 1 to 7 in the order listed. The context id
// 9007199254740993 arrives exact. A missing sessionId gives empty text. Method names match
// case-sensitively, so "page.windowOpen" routes nothing.
TEST(Dispatcher, RoutesEachMethodWithItsArguments) {
  SpyRoutes spy;
  struct Case {
    std::string event;
    std::string call;  // empty: nothing is called
  } cases[] = {
      {R"({"method":"Page.javascriptDialogClosed","params":{"result":true,"userInput":"ok"}})",
       "dialogClosed(1|ok|3|7)"},
      {R"({"method":"Page.javascriptDialogOpening","params":{"hasBrowserHandler":true,"message":"m","type":"prompt","url":"http://x/","defaultPrompt":"d"},"sessionId":"S1"})",
       "dialogOpening(1|m|prompt|http://x/|d|3|7|S1)"},
      {R"({"method":"Target.targetDestroyed","params":{"targetId":"T"}})", "forgetTarget(T|7)"},
      {R"({"method":"Target.attachedToTarget","params":{"sessionId":"S2","targetInfo":{"targetId":"T2","type":"iframe"}}})",
       "attach(S2|3|7|T2|iframe)"},
      {R"({"method":"Page.downloadWillBegin","params":{"frameId":"F","url":"http://d/"}})",
       "download(F|http://d/|3|7)"},
      {R"({"method":"Runtime.executionContextCreated","params":{"context":{"id":9007199254740993,"auxData":{"frameId":"F1"}}},"sessionId":"S3"})",
       "context(9007199254740993|F1|S3|7)"},
      {R"({"method":"Page.frameStoppedLoading","params":{"frameId":"F2"}})", "frameStopped(F2||7)"},
      {R"({"method":"Page.frameStartedLoading","params":{"frameId":"F3"}})", "frameStarted(F3|7)"},
      {R"({"method":"Fetch.requestPaused","params":{"requestId":"R"},"sessionId":"S4"})",
       R"(intercepted({"method":"Fetch.requestPaused","params":{"requestId":"R"},"sessionId":"S4"}|3|7|S4))"},
      {R"({"method":"Debugger.paused","params":{"hitBreakpoints":["B1"],"callFrames":[{"callFrameId":"C1"}]}})",
       "paused(3|7|B1|C1|)"},
      {R"({"method":"Network.webSocketClosed","params":{"requestId":"W"}})",
       "webSocket(1|W|0|0||7)"},
      {R"({"method":"Network.webSocketCreated","params":{"requestId":"W","url":"ws://e/"}})",
       "webSocket(2|W|0|0|ws://e/|7)"},
      {R"({"method":"Network.webSocketFrameError","params":{"requestId":"W","errorMessage":"bad"}})",
       "webSocket(3|W|0|0|bad|7)"},
      {R"({"method":"Network.webSocketFrameReceived","params":{"requestId":"W","response":{"opcode":1,"mask":false,"payloadData":"hi"}}})",
       "webSocket(4|W|1|0|hi|7)"},
      {R"({"method":"Network.webSocketFrameSent","params":{"requestId":"W","response":{"opcode":2,"mask":true,"payloadData":"yo"}}})",
       "webSocket(5|W|2|1|yo|7)"},
      {R"({"method":"Network.webSocketHandshakeResponseReceived","params":{"requestId":"W","response":{"status":101}}})",
       R"(webSocket(6|W|0|0|{"status":101}|7))"},
      {R"({"method":"Network.webSocketWillSendHandshakeRequest","params":{"requestId":"W","request":{"headers":{}}}})",
       R"(webSocket(7|W|0|0|{"headers":{}}|7))"},
      {R"({"method":"Network.requestWillBeSent","params":{"requestId":"N"},"sessionId":"S5"})",
       R"(network(1|{"method":"Network.requestWillBeSent","params":{"requestId":"N"},"sessionId":"S5"}|7|3|N|S5|0|0))"},
      {R"({"method":"Network.requestServedFromCache","params":{"requestId":"N"}})",
       "network(2||7|3|N||0|0)"},
      {R"({"method":"Network.dataReceived","params":{"requestId":"N","dataLength":10,"encodedDataLength":4}})",
       "network(4||7|3|N||4|10)"},
      {R"({"method":"Network.loadingFinished","params":{"requestId":"N","encodedDataLength":44}})",
       "network(5||7|3|N||44|0)"},
      {R"({"method":"Page.windowOpen","params":{"url":"http://w/","windowName":"n"}})",
       "windowOpen(http://w/|n|3|7)"},
      {R"({"method":"Runtime.consoleAPICalled","params":{}})", ""},
      {R"({"method":"page.windowOpen","params":{}})", ""},
      {R"({"method":"Page.frameNavigated","params":{}})", ""},
      {"not json", ""},
  };
  // seen carries the number of calls so far, so a case expected to call nothing must not add one.
  size_t seen = 0;
  for (const auto& c : cases) {
    Dispatch(c.event);
    const auto calls = spy.Calls();
    if (c.call.empty()) {
      EXPECT_EQ(calls.size(), seen) << c.event;
    } else {
      ASSERT_EQ(calls.size(), seen + 1) << c.event;
      EXPECT_EQ(calls.back(), c.call);
    }
    seen = calls.size();
  }
}

// With the version at 79, the legacy route runs without the node id. At 80, the new route runs
// with backendNodeId 42. The version is reset to 0 afterwards so other tests dispatch with it
// unset.
TEST(Dispatcher, FileChooserFollowsTheBrowserVersion) {
  SpyRoutes spy;
  const std::string event =
      R"({"method":"Page.fileChooserOpened","params":{"mode":"selectSingle","backendNodeId":42}})";
  gBrowserMajorVersion = 79;
  Dispatch(event);
  gBrowserMajorVersion = 80;
  Dispatch(event);
  gBrowserMajorVersion = 0;
  EXPECT_EQ(spy.Calls(), (std::vector<std::string>{"fileChooserLegacy(selectSingle|3|7|)",
                                                   "fileChooser(selectSingle|3|7||42)"}));
}

TEST(Dispatcher, NonAsciiEscapesArriveAsCodePage936) {
  SpyRoutes spy;
  Dispatch(R"({"method":"Target.targetDestroyed","params":{"targetId":"\u4e2d"}})");
  EXPECT_EQ(spy.Calls(), std::vector<std::string>{"forgetTarget(\xD6\xD0|7)"});
}

// Rows 41 and 42 wait on events of page 7. An error reply and a normal reply are both stored as
// their full message text, and both events are set. A reply with id 43 matches no row, so it adds
// none and the table keeps two.
TEST_F(CoreTest, ErrorRepliesAndRepliesReachTheirRows) {
  auto events = std::make_shared<foundation::EventPool>();
  events->Init(2);
  foundation::EventHandle first = events->Acquire(), second = events->Acquire();
  {
    std::lock_guard<platform::RecursiveLock> lock(gPendingLock);
    gPendingReplies.push_back({41, nullptr, 7, first});
    gPendingReplies.push_back({42, nullptr, 7, second});
  }
  const std::string error = R"({"error":{"code":-32601,"message":"x"},"id":41})";
  Dispatch(error, MessageKind::kErrorReply);
  Dispatch(R"({"id":42,"result":{}})", MessageKind::kReply);
  Dispatch(R"({"id":43,"result":{}})", MessageKind::kReply);  // nobody waits: freed
  EXPECT_EQ(foundation::EventPool::Wait(first, 0), platform::kWaitSignalled);
  EXPECT_EQ(foundation::EventPool::Wait(second, 0), platform::kWaitSignalled);
  std::lock_guard<platform::RecursiveLock> lock(gPendingLock);
  ASSERT_EQ(gPendingReplies.size(), 2u);
  EXPECT_EQ(*gPendingReplies[0].reply, error);
  EXPECT_EQ(*gPendingReplies[1].reply, R"({"id":42,"result":{}})");
}

}  // namespace
}  // namespace devtools
