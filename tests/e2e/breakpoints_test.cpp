// Breakpoints by url against a real Chromium with the Debugger domain on: a
// loopback page loading /lib/s.js pauses in it, the core hands the breakpoint's
// user text to the paused routine and resumes, and a cross-site iframe loaded
// afterwards (its own process and session) gets the breakpoint by replay.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "browser/browser_controller.h"
#include "devtools/core.h"
#include "page/frame_handle.h"
#include "tests/support/chromium_tab.h"
#include "tests/support/test_http_server.h"

namespace {

constexpr char kScriptPattern[] = ".*/lib/s\\.js$";
// 断点1 in code page 936.
constexpr char kTag[] = "\xB6\xCF\xB5\xE3\x31";

testsupport::HttpReply Html(const std::string& body) {
  return {.headers = {{"Content-Type", "text/html; charset=utf-8"}},
          .body = "<!doctype html><script src='/lib/s.js'></script><body>" + body + "</body>"};
}

// What the paused routine was handed.
struct Pause {
  std::string userText;
  std::string breakpointName;
  std::string hitBreakpointId;
  std::string callFrameId;
  std::string sessionId;
};

class Breakpoints : public testsupport::ChromiumTabTest {
 protected:
  static void SetUpTestSuite() { StartBrowser({.extraFlags = {"--site-per-process"}}); }

  void SetUp() override {
    ChromiumTabTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GT(server_.Port(), 0);
    server_.Route("/lib/s.js", {.headers = {{"Content-Type", "text/javascript"}},
                                .body = "function f(x) {\n  return x + 1;\n}\n"});
    server_.Route("/", Html("page"));
    server_.Route("/framed", Html("<iframe src='http://localhost:" +
                                  std::to_string(server_.Port()) + "/inner'></iframe>"));
    server_.Route("/inner", Html("inner"));

    // The debugger on: breakpoints need the Debugger domain.
    {
      std::lock_guard<platform::RecursiveLock> guard(devtools::gOptionsLock);
      devtools::gSkipDebuggerEnable = 0;
    }
    ASSERT_TRUE(controller_.BindToTarget(Port(), TargetId()));
    // A missed upgrade on a loaded machine is retried, as the program would.
    ASSERT_TRUE(controller_.EnsureConnected() || controller_.EnsureConnected());
    pageKey_ = controller_.Fields().pageKey;

    std::lock_guard<platform::RecursiveLock> guard(devtools::gDebuggerPausedLock);
    devtools::gDebuggerPausedHandlers.push_back(
        {[this](const std::string& userText, const std::string& breakpointName,
                const std::string& hitBreakpointId, const std::string& callFrameId, int32_t,
                const std::string& sessionId, int32_t) {
           std::lock_guard<std::mutex> lock(pausesLock_);
           pauses_.push_back({userText, breakpointName, hitBreakpointId, callFrameId, sessionId});
         },
         "routine", pageKey_});
  }
  void TearDown() override {
    controller_.Release();
    ChromiumTabTest::TearDown();
  }

  void Open(const std::string& path) {
    const std::string reply = controller_.SendRawCommand(
        R"({"method":"Page.navigate","params":{"url":")" + server_.Url(path) + "\"}}");
    ASSERT_NE(reply.find("frameId"), std::string::npos) << reply;
    ASSERT_TRUE(Eventually([&] {
      return controller_.EvaluateToText("location.pathname+' '+document.readyState+' '+typeof f") ==
             path + " complete function";
    }));
  }

  std::vector<Pause> Pauses() {
    std::lock_guard<std::mutex> lock(pausesLock_);
    return pauses_;
  }

  std::vector<devtools::BreakpointRow> Rows() {
    std::vector<devtools::BreakpointRow> rows;
    std::lock_guard<platform::RecursiveLock> guard(devtools::gBreakpointLock);
    for (const auto& row : devtools::gBreakpointRows) {
      if (row.pageKey == pageKey_) rows.push_back(row);
    }
    return rows;
  }

  testsupport::TestHttpServer server_;
  browser::BrowserController& controller_ = browser::gBrowser;
  int32_t pageKey_ = 0;
  std::mutex pausesLock_;
  std::vector<Pause> pauses_;
};

TEST_F(Breakpoints, PauseOnlyWhileSwitchedOnAndUntilRemoved) {
  Open("/");
  ASSERT_TRUE(controller_.SetBreakpointByUrl(kScriptPattern, 1, 0, true, "", kTag));
  // Setting it again is an error answer: no id, the first row stays.
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(controller_.SetBreakpointByUrl(kScriptPattern, 1, 0, true, "", kTag));
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].breakpointId, rows[0].breakpointId);

  // The connection switched breakpoints off.
  EXPECT_EQ(controller_.EvaluateToText("String(f(41))"), "42");
  EXPECT_TRUE(Pauses().empty());

  ASSERT_TRUE(controller_.SetBreakpointsActive());
  EXPECT_EQ(controller_.EvaluateToText("String(f(41))"), "42");
  const auto pauses = Pauses();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].userText, "routine");
  EXPECT_EQ(pauses[0].breakpointName, kTag);
  EXPECT_EQ(pauses[0].hitBreakpointId, rows[0].breakpointId);
  EXPECT_FALSE(pauses[0].callFrameId.empty());
  EXPECT_EQ(pauses[0].sessionId, "");

  ASSERT_TRUE(controller_.RemoveBreakpoint(kScriptPattern, 1, 0, true, "", kTag));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(controller_.EvaluateToText("String(f(41))"), "42");
  EXPECT_EQ(Pauses().size(), 1u);

  // Switched off again, a new breakpoint does not pause.
  ASSERT_TRUE(controller_.SetBreakpointByUrl(kScriptPattern, 1, 0, true, "", kTag));
  ASSERT_TRUE(controller_.SetBreakpointsInactive());
  EXPECT_EQ(controller_.EvaluateToText("String(f(1))"), "2");
  EXPECT_EQ(Pauses().size(), 1u);
}

TEST_F(Breakpoints, CrossSiteIframeLoadedLaterPausesToo) {
  Open("/");
  ASSERT_TRUE(controller_.SetBreakpointsActive());
  ASSERT_TRUE(controller_.SetBreakpointByUrl(kScriptPattern, 1, 0, true, "", kTag));
  Open("/framed");

  // The iframe's context, in a child session, once its script is there.
  std::string iframe;
  ASSERT_TRUE(Eventually([&] {
    std::vector<std::string> handles;
    {
      std::lock_guard<platform::RecursiveLock> guard(devtools::gContextLock);
      for (const auto& row : devtools::gContextRows) {
        if (row.pageKey == pageKey_ && !page::SessionIdOfHandle(row.contextHandle).empty())
          handles.push_back(row.contextHandle);
      }
    }
    for (const std::string& handle : handles) {
      if (controller_.EvaluateToText("document.body.textContent+' '+typeof f", handle) ==
          "inner function") {
        iframe = handle;
        return true;
      }
    }
    return false;
  })) << "no iframe session";

  EXPECT_EQ(controller_.EvaluateToText("String(f(41))", iframe), "42");
  const auto pauses = Pauses();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].breakpointName, kTag);
  EXPECT_EQ(pauses[0].sessionId, page::SessionIdOfHandle(iframe));
  EXPECT_FALSE(pauses[0].callFrameId.empty());
  // The page's row and the iframe session's, the latter from the replay.
  bool childRow = false;
  for (const auto& row : Rows()) childRow |= row.sessionId == pauses[0].sessionId;
  EXPECT_TRUE(childRow);
}

}  // namespace
