// Page events against a real headless Chromium with every site in a process
// of its own: a cross-site frame attached as a child session gets the page's
// stored user agent and runs; dialog, console and WebSocket events reach the
// routines registered for the page.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "devtools/child_sessions.h"
#include "devtools/core.h"
#include "devtools/dispatcher.h"
#include "devtools/event_routines.h"
#include "devtools/override_kinds.h"
#include "foundation/json/json_document.h"
#include "tests/devtools/connect_page.h"
#include "tests/support/chromium.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_http_server.h"
#include "tests/support/ws_peer.h"

namespace devtools {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// This user agent is stored for the page; the frame reports it URL-encoded, so "/" arrives as %2F.
constexpr char kAgent[] = "QvkEventsAgent/7";

// Lines seen by routines on the core's threads, with a wait for one of them.
class Seen {
 public:
  // Appends under the lock and wakes every waiter after releasing it; routines on the core's
  // threads call this.
  void Add(std::string line) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(std::move(line));
    }
    changed_.notify_all();
  }
  // The first line that starts with `prefix`, waiting for it; "" on time-out.
  std::string WaitFor(const std::string& prefix, int timeoutMs = 20000) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    // The predicate rescans all lines on each wake, so a line added before the call is found at
    // once; a match must start at position 0.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      for (const auto& line : lines_) {
        if (line.rfind(prefix, 0) == 0) {
          found = line;
          return true;
        }
      }
      return false;
    });
    // found stays "" when the time runs out.
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

testsupport::HttpReply Html(const std::string& body) {
  testsupport::HttpReply reply;
  reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.body = "<html><body>" + body + "</body></html>";
  return reply;
}

// One site-isolated browser serves the suite; each test opens its own target and connects the core
// to it, and TearDown shuts the core down, restores the default routes and closes the target.
class Events : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    browser_ = new testsupport::Chromium();
    testsupport::Chromium::Options options;
    options.extraFlags = {"--site-per-process"};
    if (!browser_->Start(options)) FAIL() << browser_->LogTail();
  }
  static void TearDownTestSuite() {
    delete browser_;
    browser_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(browser_ && browser_->IsRunning());
    InitDevToolsCore(1, 20000, 16, 8, 0);
    const auto answer = testsupport::LoopbackRequest(Port(), "PUT", "/json/new?about:blank");
    ASSERT_EQ(answer.status, 200) << answer.body;
    foundation::JsonDocument target;
    ASSERT_TRUE(target.Parse(answer.body, true));
    targetId_ = target.FindMember("id").GetString(true);
    ASSERT_FALSE(targetId_.empty());
    page_ = testing::ConnectPage(Port(), "/devtools/page/" + targetId_);
    ASSERT_GT(page_, 0);
  }
  void TearDown() override {
    ShutdownDevToolsCore();
    // Routes replaced by a test, such as the attach route that captures this fixture, are reset so
    // they cannot reach a later test's fixture.
    CurrentEventRoutes() = DefaultEventRoutes();
    testsupport::LoopbackRequest(Port(), "PUT", "/json/close/" + targetId_);
  }

  static uint16_t Port() { return static_cast<uint16_t>(browser_->Port()); }

  int Send(const std::string& command, std::string* reply = nullptr) {
    return SendCommandAndWait(reply, page_, command, page_);
  }
  int Evaluate(const std::string& expression, std::string* reply = nullptr) {
    return Send(
        "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"" + expression + "\"}}",
        reply);
  }
  // ToText renders the value at pointer as text, so the number 42 reads as "42".
  static std::string ValueOf(const std::string& reply, const char* pointer) {
    foundation::JsonDocument document;
    if (!document.Parse(reply)) return "<not JSON>";
    return document.GetValueByPointer(pointer).ToText();
  }

  static testsupport::Chromium* browser_;
  std::string targetId_;
  int32_t page_ = 0;
  Seen seen_;
};

testsupport::Chromium* Events::browser_ = nullptr;

TEST_F(Events, CrossSiteFrameGetsTheStoredUserAgentAndRuns) {
  testsupport::TestHttpServer server;
  ASSERT_GT(server.Port(), 0);
  const std::string frameOrigin = "http://localhost:" + std::to_string(server.Port());
  server.Route("/", Html("<iframe src='" + frameOrigin + "/frame'></iframe>"));
  server.Route("/frame", Html("<script>fetch('/report?ua=' + "
                              "encodeURIComponent(navigator.userAgent));</script>"));
  // Every path without a route, /report included, gets 200 "ok"; the request still appears in
  // Requests() for the check below.
  server.SetHandler(
      [](const testsupport::HttpRequestSeen&) { return testsupport::HttpReply::Text(200, "ok"); });

  // Records the type and session id, then calls AttachChildSession so the child is still set up as
  // usual.
  CurrentEventRoutes().attachChildSession =
      [this](const std::string& sessionId, int32_t connectionId, int32_t pageKey,
             const std::string& targetId, const std::string& type) {
        seen_.Add("attach|" + type + "|" + sessionId);
        AttachChildSession(sessionId, connectionId, pageKey, targetId, type);
      };
  // The user-agent override row is stored before navigating, so it exists when the child attaches.
  OverrideRecord agent;
  agent.kind = kOverrideUserAgent;
  agent.text1 = kAgent;
  agent.pageKey = page_;
  {
    Guard guard(gOverrideLock);
    gOverrideRecords.push_back(agent);
  }

  ASSERT_EQ(Send(R"({"method":"Page.enable"})"), kCommandAnswered);
  ASSERT_EQ(Send(R"({"method":"Runtime.enable"})"), kCommandAnswered);
  // waitForDebuggerOnStart holds each new child paused until it is let run, and flatten makes
  // children sessions on this same connection.
  ASSERT_EQ(Send(R"({"method":"Target.setAutoAttach","params":{"autoAttach":true,)"
                 R"("waitForDebuggerOnStart":true,"flatten":true}})"),
            kCommandAnswered);
  ASSERT_EQ(Send(R"({"method":"Page.navigate","params":{"url":")" + server.Url("/") + "\"}}"),
            kCommandAnswered);

  const std::string attach = seen_.WaitFor("attach|iframe|");
  ASSERT_FALSE(attach.empty()) << "no frame was attached";
  // The line reads "attach|iframe|" followed by the session id, so the id is what follows that
  // prefix.
  const std::string sessionId = attach.substr(std::string("attach|iframe|").size());

  // The frame's script ran, so the child was let run, with the stored agent.
  bool reported = false;
  std::string target;
  // Polls up to 200 times at 100 ms intervals; target keeps the last /report request seen.
  for (int i = 0; i < 200 && !reported; ++i) {
    for (const auto& request : server.Requests()) {
      if (request.path != "/report") continue;
      reported = true;
      target = request.target;
    }
    if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(reported) << "the frame never ran";
  // The request target carries the query string with the agent URL-encoded.
  EXPECT_NE(target.find("QvkEventsAgent%2F7"), std::string::npos) << target;

  // The child's contexts are recorded under its session.
  bool childContext = false;
  for (int i = 0; i < 100 && !childContext; ++i) {
    {
      Guard guard(gContextLock);
      for (const auto& row : gContextRows) {
        childContext |= row.pageKey == page_ && row.frameKey.ends_with("+-*/" + sessionId);
      }
    }
    if (!childContext) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(childContext);
}

TEST_F(Events, AlertIsAnsweredByTheDialogRoutine) {
  // The routine records type, message and its user text; the JSON it returns with accept true
  // answers the alert.
  StoreHandlerRow(gDialogOpeningHandlers, gOptionsLock,
                  HandlerRow<DialogOpeningRoutine>{
                      [this](bool, const std::string& message, const std::string& type,
                             const std::string&, const std::string&, const std::string& user) {
                        seen_.Add("dialog|" + type + "|" + message + "|" + user);
                        return std::string(R"({"params":{"accept":true}})");
                      },
                      "mine", page_});
  // Dialog events reach the core only after Page.enable.
  ASSERT_EQ(Send(R"({"method":"Page.enable"})"), kCommandAnswered);
  std::string reply;
  // The evaluation returns only once the dialog was closed.
  ASSERT_EQ(Evaluate("alert('hello'); 6 * 7", &reply), kCommandAnswered);
  EXPECT_EQ(ValueOf(reply, "/result/result/value"), "42") << reply;
  EXPECT_EQ(seen_.WaitFor("dialog|"), "dialog|alert|hello|mine");
}

TEST_F(Events, ConsoleLogReachesTheConsoleRoutine) {
  StoreHandlerRow(
      gConsoleHandlers, gOptionsLock,
      HandlerRow<ConsoleRoutine>{[this](const std::string& type, const std::string& argumentType,
                                        double number, int64_t whole, const std::string&, bool,
                                        const std::string&, const std::string& user) {
                                   seen_.Add("console|" + type + "|" + argumentType + "|" +
                                             std::to_string(number) + "|" + std::to_string(whole) +
                                             "|" + user);
                                 },
                                 "mine", page_});
  // Runtime.enable turns on console events; console.log(7) arrives as type log with a number
  // argument, given as 7.000000 through to_string(double) and as 7.
  ASSERT_EQ(Send(R"({"method":"Runtime.enable"})"), kCommandAnswered);
  ASSERT_EQ(Evaluate("console.log(7)"), kCommandAnswered);
  EXPECT_EQ(seen_.WaitFor("console|"), "console|log|number|7.000000|7|mine");
}

TEST_F(Events, PageWebSocketReachesTheWebSocketRoutines) {
  testsupport::WsPeer echo;
  ASSERT_GT(echo.Port(), 0);
  // One row carries all four routines and the user text "mine" for this page.
  WebSocketHandlerRow row;
  row.onCreated = [this](const std::string&, const std::string& user, const std::string& url) {
    seen_.Add("created|" + url + "|" + user);
  };
  row.onFrameSent = [this](const std::string&, const std::string&, int32_t opcode, bool,
                           const std::string& payload) {
    seen_.Add("sent|" + std::to_string(opcode) + "|" + payload);
  };
  row.onFrameReceived = [this](const std::string&, const std::string&, int32_t opcode, bool,
                               const std::string& payload) {
    seen_.Add("received|" + std::to_string(opcode) + "|" + payload);
  };
  row.onHandshakeResponse = [this](const std::string&, const std::string&,
                                   const std::string& json) { seen_.Add("handshake|" + json); };
  row.userText = "mine";
  row.pageKey = page_;
  StoreHandlerRow(gWebSocketHandlers, gWebSocketHandlerLock, std::move(row));
  // Network.enable makes the browser report WebSocket creation, the handshake and frames.
  ASSERT_EQ(Send(R"({"method":"Network.enable"})"), kCommandAnswered);

  const std::string url = "ws://127.0.0.1:" + std::to_string(echo.Port()) + "/echo";
  // The page opens a socket to the peer and sends "hello" once it opens; the trailing 1 gives the
  // evaluation a plain value.
  ASSERT_EQ(Evaluate("window.ws = new WebSocket('" + url +
                     "'); ws.onopen = function () { ws.send('hello'); }; 1"),
            kCommandAnswered);
  // Waits up to 20 s for the peer's first session.
  auto session = echo.WaitSession(0, std::chrono::seconds(20));
  ASSERT_TRUE(session);
  std::vector<testsupport::WsFrame> frames;
  ASSERT_TRUE(session->WaitFrames(1, frames));
  const std::string text(frames[0].payload.begin(), frames[0].payload.end());
  EXPECT_EQ(text, "hello");
  const std::string answer = "echo:" + text;
  // Replies with a final text frame (opcode 1) carrying "echo:hello", which the page then
  // receives.
  ASSERT_TRUE(session->Send(testsupport::EncodeWsFrame(
      true, 1, std::vector<std::uint8_t>(answer.begin(), answer.end()))));

  // Each event reaches its routine: created with the url and user text, a handshake, and the sent
  // and received text frames with opcode 1.
  EXPECT_EQ(seen_.WaitFor("created|"), "created|" + url + "|mine");
  EXPECT_FALSE(seen_.WaitFor("handshake|").empty());
  EXPECT_EQ(seen_.WaitFor("sent|"), "sent|1|hello");
  EXPECT_EQ(seen_.WaitFor("received|"), "received|1|echo:hello");
}

}  // namespace
}  // namespace devtools
