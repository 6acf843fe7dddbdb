// Request interception against a real headless Chromium: pages served by a
// loopback server make XHRs that the page's routine sees and decides on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "devtools/core.h"
#include "devtools/interception.h"
#include "foundation/base64.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"
#include "platform/codepage.h"
#include "tests/devtools/connect_page.h"
#include "tests/support/chromium.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_http_server.h"

namespace devtools {
namespace {

using foundation::JsonDocument;
using foundation::JsonWriter;
using Guard = std::lock_guard<platform::RecursiveLock>;

// The /api body is UTF-8, but Evaluate gives text in code page 936, so the tests compare against
// Utf8ToGbk(kJsonUtf8).
constexpr char kJsonUtf8[] = "{\"msg\":\"\xE4\xB8\xAD\xE6\x96\x87 ok\"}";  // {"msg":"中文 ok"}

// An XHR from the page's own origin; the promise gives its text, or "ERR"
// when it did not end with status 200.
std::string XhrExpression(const std::string& path, const std::string& probeHeader = "") {
  // The path and header go unescaped into single-quoted script strings; loadend fires after load,
  // error or abort alike, so the promise always settles.
  std::string script = "new Promise(r=>{const x=new XMLHttpRequest();x.open('GET','" + path + "');";
  if (!probeHeader.empty()) script += "x.setRequestHeader('X-Probe','" + probeHeader + "');";
  // An aborted request may end as an error or as an abort; both end the load.
  script += "x.onloadend=()=>r(x.status===200?x.responseText:'ERR');x.send();})";
  return script;
}

struct Seen {
  // One call to the routine; stage stays -1 until a call fills it in.
  int32_t stage = -1;
  std::string url;
  std::string record;  // code page 936
};

class Intercept : public ::testing::Test {
 protected:
  // One browser serves all tests; each test gets its own server, tab and page connection.
  static void SetUpTestSuite() {
    browser_ = new testsupport::Chromium();
    if (!browser_->Start()) FAIL() << browser_->LogTail();
  }
  static void TearDownTestSuite() {
    delete browser_;
    browser_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(browser_ && browser_->IsRunning());
    ASSERT_GT(server_.Port(), 0);
    server_.Route("/page.html", {.status = 200,
                                 .headers = {{"Content-Type", "text/html"}},
                                 .body = "<html><body>page</body></html>"});
    server_.Route("/api", {.status = 200,
                           .headers = {{"Content-Type", "application/json; charset=utf-8"}},
                           .body = kJsonUtf8});
    // The server's routes are in place before the tab opens; ConnectPage must give a page key
    // above 0, the key every handler, pattern and command here is tied to.
    InitDevToolsCore(1, 20000, 16, 8, 0);
    const auto answer = testsupport::LoopbackRequest(Port(), "PUT", "/json/new?about:blank");
    ASSERT_EQ(answer.status, 200) << answer.body;
    JsonDocument target;
    ASSERT_TRUE(target.Parse(answer.body, true));
    targetId_ = target.FindMember("id").GetString(true);
    page_ = testing::ConnectPage(Port(), "/devtools/page/" + targetId_);
    ASSERT_GT(page_, 0);
  }
  void TearDown() override {
    // The core is shut down before the tab is closed through /json/close.
    ShutdownDevToolsCore();
    testsupport::LoopbackRequest(Port(), "PUT", "/json/close/" + targetId_);
  }

  static uint16_t Port() { return static_cast<uint16_t>(browser_->Port()); }

  // Registers the page's routine; it records each call and answers with what
  // `answer` makes of the record.
  void Register(std::function<std::string(const std::string& record)> answer) {
    Guard guard(gInterceptionHandlerLock);
    // The handler entry holds the routine, the user text "kuq" and the page key, and the routine
    // checks that the same text comes back to it. Each call is recorded under seenMutex_, the lock
    // SeenCalls also takes, so reads never overlap a write.
    gInterceptionHandlers.push_back(
        {[this, answer](const std::string& userText, int32_t stage, const std::string& url,
                        const std::string& record) {
           EXPECT_EQ(userText, "kuq");
           {
             std::lock_guard<std::mutex> lock(seenMutex_);
             seen_.push_back({stage, url, record});
           }
           // What the routine returns is the answer; returning the record unchanged lets the
           // request go on unchanged, as the first test shows.
           return answer(record);
         },
         "kuq", page_});
  }
  std::vector<Seen> SeenCalls() {
    // A copy taken under the lock, so the caller can read it while calls go on.
    std::lock_guard<std::mutex> lock(seenMutex_);
    return seen_;
  }

  // Stores the pattern the way the controller's arming does and arms the page.
  void Arm(const std::string& resourceType, int32_t requestStage) {
    // The pattern is stored both in the pattern list and as an override record under their own
    // locks, then sent in one command for this page, which must be answered.
    const InterceptionPattern pattern{"", resourceType, requestStage, page_};
    {
      Guard guard(gPatternLock);
      gInterceptionPatterns.push_back(pattern);
    }
    {
      OverrideRecord record;
      record.kind = 2;
      record.text2 = resourceType;
      record.flag1 = requestStage;
      record.pageKey = page_;
      Guard guard(gOverrideLock);
      gOverrideRecords.push_back(record);
    }
    ASSERT_EQ(
        Send([&](JsonWriter& writer) { WriteInterceptionPatternsCommand(writer, {pattern}, ""); }),
        kCommandAnswered);
  }

  int Send(const std::function<void(JsonWriter&)>& body, std::string* reply = nullptr) {
    foundation::JsonStringBuffer buffer;
    JsonWriter writer;
    // The buffer is created before the writer binds to it; body writes members only, and the outer
    // object is not closed here.
    buffer.Create();
    writer.Create(buffer);
    writer.StartObject();
    body(writer);
    return SendCommandAndWait(reply, page_, writer, buffer, page_);
  }

  // The value of an expression (promises awaited), as code page 936 text.
  std::string Evaluate(const std::string& expression) {
    std::string reply;
    const int result = Send(
        [&](JsonWriter& writer) {
          writer.Key("method");
          writer.String("Runtime.evaluate");
          writer.Key("params");
          writer.StartObject();
          writer.Key("expression");
          writer.String(expression);
          writer.Key("awaitPromise");
          writer.Bool(true);
          writer.Key("returnByValue");
          writer.Bool(true);
          writer.EndObject();
        },
        &reply);
    // A missing answer gives "<no answer>"; otherwise the value at /result/result/value is
    // returned, and the parse result is not checked.
    if (result != kCommandAnswered) return "<no answer>";
    JsonDocument document;
    document.Parse(reply);
    return document.GetValueByPointer("/result/result/value").GetString();
  }

  // Navigates and waits until the document at `url` has loaded.
  bool Open(const std::string& url) {
    // Success needs the answer to Page.navigate and then readyState "complete" with an href equal
    // to url, so url must be written the way location.href gives it.
    const int sent = Send([&](JsonWriter& writer) {
      writer.Key("method");
      writer.String("Page.navigate");
      writer.Key("params");
      writer.StartObject();
      writer.Key("url");
      writer.String(url);
      writer.EndObject();
    });
    if (sent != kCommandAnswered) return false;
    return WaitUntil(
        [&] { return Evaluate("document.readyState+' '+location.href") == "complete " + url; });
  }

  static bool WaitUntil(const std::function<bool()>& done) {
    // Polls every 50 ms for up to 20 s, checking the deadline before each try.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static testsupport::Chromium* browser_;
  testsupport::TestHttpServer server_;
  std::string targetId_;
  int32_t page_ = 0;
  std::mutex seenMutex_;
  std::vector<Seen> seen_;
};

testsupport::Chromium* Intercept::browser_ = nullptr;

TEST_F(Intercept, ResponseWithChineseJsonReachesTheRoutineAndThePageUnchanged) {
  Register([](const std::string& record) { return record; });
  Arm("XHR", 0);
  ASSERT_TRUE(Open(server_.Url("/page.html")));
  // The body arrives in UTF-8, and Evaluate returns it in code page 936.
  const std::string expected = platform::Utf8ToGbk(kJsonUtf8);
  EXPECT_EQ(Evaluate(XhrExpression("/api")), expected);

  const auto seen = SeenCalls();
  ASSERT_EQ(seen.size(), 1u);  // the page itself is a document, not an XHR
  EXPECT_EQ(seen[0].stage, 0);
  EXPECT_EQ(seen[0].url, server_.Url("/api"));
  JsonDocument record;
  ASSERT_TRUE(record.Parse(seen[0].record)) << seen[0].record;
  // The browser hands bodies over as Base64; the routine decodes them.
  const std::string body = record.FindMember("ztnr").GetString();
  // Without the Base64 flag the body holds code page 936 text, so it is turned back to UTF-8
  // before the comparison.
  EXPECT_EQ(record.FindMember("isbase64").GetBool() ? foundation::Base64Decode(body)
                                                    : platform::GbkToUtf8(body),
            kJsonUtf8);
  // The record also carries the method in qqlx, the resource type in wjlx and the response headers
  // under xyt.
  EXPECT_EQ(record.FindMember("qqlx").GetString(), "GET");
  EXPECT_EQ(record.FindMember("wjlx").GetString(), "XHR");
  EXPECT_EQ(record.GetValueByPointer("/xyt/Content-Type").GetString(),
            "application/json; charset=utf-8");
}

TEST_F(Intercept, AbortFailsTheXhr) {
  // Answering {"mnqqsb":true} must make the XHR end as "ERR", after exactly one call to the
  // routine.
  Register([](const std::string&) { return std::string(R"({"mnqqsb":true})"); });
  Arm("XHR", 0);
  ASSERT_TRUE(Open(server_.Url("/page.html")));
  EXPECT_EQ(Evaluate(XhrExpression("/api")), "ERR");
  EXPECT_EQ(SeenCalls().size(), 1u);
}

TEST_F(Intercept, HeaderChangedAtTheRequestStageReachesTheServer) {
  Register([](const std::string& record) {
    JsonDocument reply;
    reply.Parse(record);
    // Only the X-Probe value under qqt is changed; the rest of the record is sent back as it came.
    reply.GetValueByPointer("/qqt/X-Probe").SetString("changed", reply.GetAllocator());
    return reply.ToText();
  });
  Arm("XHR", 1);
  ASSERT_TRUE(Open(server_.Url("/page.html")));
  EXPECT_EQ(Evaluate(XhrExpression("/api", "original")), platform::Utf8ToGbk(kJsonUtf8));
  const auto seen = SeenCalls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].stage, 1);
  bool found = false;
  // Every recorded /api request must carry the changed header, and found makes sure at least one
  // reached the server.
  for (const auto& request : server_.Requests()) {
    if (request.path != "/api") continue;
    found = true;
    EXPECT_EQ(request.Header("X-Probe"), "changed");
  }
  EXPECT_TRUE(found);
}

TEST_F(Intercept, ChangedBodyReachesThePage) {
  Register([](const std::string& record) {
    JsonDocument reply;
    reply.Parse(record);
    // The new body is given as code page 936 text with isbase64 set to false, and the page must
    // get exactly that body.
    reply.FindMember("ztnr").SetString(platform::Utf8ToGbk("{\"msg\":\"\xE6\x94\xB9\"}"),
                                       reply.GetAllocator());  // 改
    reply.FindMember("isbase64").SetBool(false);
    return reply.ToText();
  });
  Arm("XHR", 0);
  ASSERT_TRUE(Open(server_.Url("/page.html")));
  EXPECT_EQ(Evaluate(XhrExpression("/api")), platform::Utf8ToGbk("{\"msg\":\"\xE6\x94\xB9\"}"));
}

// The frame comes from another site, so the browser gives it a process and a
// child session of its own; the page's patterns must reach that session.
TEST_F(Intercept, CrossSiteFrameXhrIsInterceptedOnItsChildSession) {
  const std::string frameOrigin = "http://localhost:" + std::to_string(server_.Port());
  server_.Route("/outer.html", {.status = 200,
                                .headers = {{"Content-Type", "text/html"}},
                                .body = "<html><body><script>addEventListener('message',"
                                        "e=>{window.frameResult=e.data});</script><iframe src='" +
                                        frameOrigin + "/inner.html'></iframe></body></html>"});
  // The inner page posts the response text, or "ERR" on error, to its parent, which stores it in
  // window.frameResult.
  server_.Route("/inner.html", {.status = 200,
                                .headers = {{"Content-Type", "text/html"}},
                                .body = "<html><body><script>const x=new XMLHttpRequest();"
                                        "x.open('GET','/api?frame=1');"
                                        "x.onload=()=>parent.postMessage(x.responseText,'*');"
                                        "x.onerror=()=>parent.postMessage('ERR','*');x.send();"
                                        "</script></body></html>"});
  Register([](const std::string& record) { return record; });
  Arm("XHR", 0);
  // Auto-attach is turned on before the navigation, so the frame's child session is attached as
  // the frame is created; with waitForDebuggerOnStart the new target waits at its start until it
  // is resumed.
  ASSERT_EQ(Send([](JsonWriter& writer) {
              writer.Key("method");
              writer.String("Target.setAutoAttach");
              writer.Key("params");
              writer.StartObject();
              writer.Key("autoAttach");
              writer.Bool(true);
              writer.Key("waitForDebuggerOnStart");
              writer.Bool(true);
              writer.Key("flatten");
              writer.Bool(true);
              writer.EndObject();
            }),
            kCommandAnswered);
  ASSERT_TRUE(Open(server_.Url("/outer.html")));
  const std::string expected = platform::Utf8ToGbk(kJsonUtf8);
  // On failure the last value of frameResult is printed.
  EXPECT_TRUE(WaitUntil([&] { return Evaluate("String(window.frameResult)") == expected; }))
      << Evaluate("String(window.frameResult)");
  bool frameXhrSeen = false;
  // Other calls may be present; the frame's XHR must be among them at stage 0, with its full
  // cross-origin URL.
  for (const auto& call : SeenCalls()) {
    if (call.url == frameOrigin + "/api?frame=1" && call.stage == 0) frameXhrSeen = true;
  }
  EXPECT_TRUE(frameXhrSeen);
}

}  // namespace
}  // namespace devtools
