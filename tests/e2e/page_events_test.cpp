// Event routines, interception and network settings of the controllers
// against a real headless Chromium, with pages served on 127.0.0.1: the
// application's arming of XHR interception through gBrowser, dialogs,
// downloads, file choosers, stopped frame loads, extra headers and blocked
// URLs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "browser/browser_controller.h"
#include "foundation/base64.h"
#include "foundation/json/json_document.h"
#include "foundation/waits.h"
#include "page/page_controller.h"
#include "platform/codepage.h"
#include "tests/support/chromium_tab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace {

using testsupport::HttpReply;

// Body of the /api route. Every XHR to /api must hand back these exact bytes.
constexpr char kJsonUtf8[] = "{\"msg\":\"\xE4\xB8\xAD\xE6\x96\x87 ok\"}";  // {"msg":"中文 ok"}
// The answer given to the prompt. EvaluateToText is expected to return the same bytes.
constexpr char kAnswer936[] = "\xB4\xF0\xB8\xB4";                          // 答复
// The name written on disk. The chooser routine passes its path to Chromium in code page 936.
constexpr char kChineseName[] = "\xE4\xB8\xAD\xE6\x96\x87.txt";            // 中文.txt, UTF-8

// Wraps `body` in a UTF-8 document, declared in both the header and a meta tag.
HttpReply Html(const std::string& body) {
  return {.status = 200,
          .headers = {{"Content-Type", "text/html; charset=utf-8"}},
          .body = "<!doctype html><html><head><meta charset='utf-8'></head><body>" + body +
                  "</body></html>"};
}

// An XHR from the page's origin; the promise gives its text, or "ERR" when
// it did not end with status 200.
std::string Xhr(const std::string& path) {
  return "new Promise(r=>{const x=new XMLHttpRequest();x.open('GET','" + path +
         "');x.onloadend=()=>r(x.status===200?x.responseText:'ERR');x.send();})";
}

// Lines the routines write on the core's threads.
class Heard {
 public:
  // Routines call this on the core's threads while the test thread reads, hence the lock.
  void Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // Returns a copy, so callers can inspect it without holding the lock while routines keep adding
  // lines.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  size_t Count() const { return Lines().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Gives an empty string while the file is missing, and a short one while a download is still being
// written.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The suites' shared steps, over either controller.
class PageTest : public testsupport::ChromiumTabTest {
 protected:
  // An ASSERT in the base SetUp only leaves that function, so this returns early rather than
  // routing on a broken fixture.
  void SetUp() override {
    ChromiumTabTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GT(server_.Port(), 0);
    server_.Route("/page.html", Html("page"));
    server_.Route("/api", {.status = 200,
                           .headers = {{"Content-Type", "application/json; charset=utf-8"}},
                           .body = kJsonUtf8});
  }

  // Binds and connects; a missed upgrade on a loaded machine is retried, as
  // the program would.
  void Attach(page::PageSession& page) {
    ASSERT_TRUE(page.BindToTarget(Port(), TargetId()));
    // The second attempt is only made when the first one fails.
    ASSERT_TRUE(page.EnsureConnected() || page.EnsureConnected());
  }

  // Opens `path` of the test server and waits until the document is complete.
  void Open(page::PageSession& page, const std::string& path) {
    const std::string url = server_.Url(path);
    // A reply holding a frameId means the navigation started. Polling state and address together
    // keeps an earlier page's "complete" from passing.
    const std::string reply =
        page.SendRawCommand(R"({"method":"Page.navigate","params":{"url":")" + url + "\"}}");
    ASSERT_NE(reply.find("frameId"), std::string::npos) << reply;
    ASSERT_TRUE(Eventually([&] {
      return page.EvaluateToText("document.readyState+' '+location.href") == "complete " + url;
    }));
  }

  testsupport::TestHttpServer server_;
};

// --- The application's arming through gBrowser

class Arming : public PageTest {
 protected:
  // Binds the shared gBrowser to the test tab. TearDown releases it, so the next test finds it
  // unbound.
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    Attach(browser::gBrowser);
  }
  void TearDown() override {
    browser::gBrowser.Release();
    PageTest::TearDown();
  }
};

TEST_F(Arming, ApplicationCallsInterceptXhrsAgainAfterAReconnect) {
  browser::BrowserController& page = browser::gBrowser;
  struct Seen {
    std::string userText;
    int32_t stage;
    std::string url;
    std::string record;
  };
  std::mutex mutex;
  std::vector<Seen> seen;
  const auto routine = [&](const std::string& userText, int32_t stage, const std::string& url,
                           const std::string& record) {
    std::lock_guard lock(mutex);
    seen.push_back({userText, stage, url, record});
    // Returning the record as it came lets the request go on unchanged.
    return record;  // continues unchanged
  };
  const auto seenSoFar = [&] {
    std::lock_guard lock(mutex);
    return seen;
  };

  ASSERT_TRUE(page.EnableNetwork());
  ASSERT_TRUE(page.RegisterInterceptionHandler(routine, "kuq"));
  // Only XHRs at stage 0 are intercepted, which the recorded call's stage confirms below.
  ASSERT_TRUE(page.AddInterceptionPattern("", "XHR", 0));
  Open(page, "/page.html");
  EXPECT_EQ(page.EvaluateToText(Xhr("/api"), "", false, true), kJsonUtf8);
  auto calls = seenSoFar();
  ASSERT_EQ(calls.size(), 1u);  // the document itself is not an XHR
  EXPECT_EQ(calls[0].userText, "kuq");
  EXPECT_EQ(calls[0].stage, 0);
  EXPECT_EQ(calls[0].url, server_.Url("/api"));
  // The record is JSON. Its "ztnr" body is base64 or code page 936 depending on "isbase64", and
  // either way decodes back to the UTF-8 reply.
  foundation::JsonDocument record;
  ASSERT_TRUE(record.Parse(calls[0].record)) << calls[0].record;
  const std::string body = record.FindMember("ztnr").GetString();
  EXPECT_EQ(record.FindMember("isbase64").GetBool() ? foundation::Base64Decode(body)
                                                    : platform::GbkToUtf8(body),
            kJsonUtf8);

  // The new connection has a new page key: the pattern goes first, as the
  // application's next run does it, then the routine.
  ASSERT_TRUE(page.Disconnect());
  ASSERT_TRUE(Eventually([&] { return page.GetConnectionState() == 1; }));
  ASSERT_TRUE(page.AddInterceptionPattern("", "XHR", 0));
  ASSERT_TRUE(page.RegisterInterceptionHandler(routine, "kuq"));
  EXPECT_EQ(page.EvaluateToText(Xhr("/api?again"), "", false, true), kJsonUtf8);
  calls = seenSoFar();
  // Exactly one new call for the new XHR. Arming again on the new connection must not call the
  // routine twice.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].url, server_.Url("/api?again"));
}

// --- Dialogs, downloads, file choosers, frame stops and network settings

class PageEvents : public PageTest {
 protected:
  // Same pattern as Arming, but with a PageController of the test's own.
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    Attach(page_);
  }
  void TearDown() override {
    page_.Release();
    PageTest::TearDown();
  }

  page::PageController page_;
};

// The routine accepts each dialog by returning the params. Its user text "dialogs" arrives as the
// last argument.
TEST_F(PageEvents, AlertIsAcceptedByTheDialogRoutine) {
  Heard heard;
  ASSERT_TRUE(page_.RegisterDialogOpeningHandler(
      [&](bool, const std::string& message, const std::string& type, const std::string&,
          const std::string&, const std::string& userText) {
        heard.Add(type + " " + message + " " + userText);
        return std::string(R"({"params":{"accept":true}})");
      },
      "dialogs"));
  Open(page_, "/page.html");
  // The evaluation returns only once the alert was closed.
  EXPECT_EQ(page_.EvaluateToText("alert('a'); 'closed'"), "closed");
  // One line per dialog, made of type, message and user text.
  EXPECT_EQ(heard.Lines(), std::vector<std::string>{"alert a dialogs"});
}

TEST_F(PageEvents, PromptIsAnsweredFromAnotherThread) {
  Heard opened, closed;
  // An empty answer leaves the dialog open for the caller.
  ASSERT_TRUE(page_.RegisterDialogOpeningHandler([&](bool, const std::string& message,
                                                     const std::string& type, const std::string&,
                                                     const std::string&, const std::string&) {
    opened.Add(type + " " + message);
    return std::string();
  }));
  ASSERT_TRUE(page_.RegisterDialogClosedHandler(
      [&](bool result, const std::string& userInput, const std::string& userText) {
        closed.Add(std::to_string(result) + " " + userInput + " " + userText);
      },
      "closing"));
  Open(page_, "/page.html");
  std::string prompted;
  // prompt blocks the evaluation until the dialog is answered, so it runs on its own thread while
  // this thread answers.
  std::thread evaluating([&] { prompted = page_.EvaluateToText("prompt('q')"); });
  const bool open = Eventually([&] { return opened.Count() == 1; });
  EXPECT_TRUE(open);
  // Answers only once the routine has seen the dialog.
  if (open) {
    EXPECT_TRUE(page_.HandleJavaScriptDialog(true, kAnswer936));
  }
  // Joined before `prompted` is read, because the other thread writes it.
  evaluating.join();
  EXPECT_EQ(opened.Lines(), std::vector<std::string>{"prompt q"});
  EXPECT_EQ(prompted, kAnswer936);
  ASSERT_TRUE(Eventually([&] { return closed.Count() == 1; }));
  // The result prints as 1 for true, followed by the typed input and the closing routine's user
  // text.
  EXPECT_EQ(closed.Lines()[0], std::string("1 ") + kAnswer936 + " closing");
}

TEST_F(PageEvents, DownloadIsSavedInTheFolderOrDenied) {
  // The explicit length 17 keeps the embedded NUL and the bytes after it: 2 + 2 + 1 + 2 + 8 + 2.
  const std::string bytes("PK\x03\x04\x00\xFF\xFE binary \xD6\xD0", 17);
  for (const char* name : {"/allowed.bin", "/denied.bin"}) {
    server_.Route(name, {.status = 200,
                         .headers = {{"Content-Type", "application/octet-stream"},
                                     {"Content-Disposition",
                                      std::string("attachment; filename=\"") + (name + 1) + "\""}},
                         .body = bytes});
  }
  server_.Route("/links.html", Html("<a id='allowed' href='/allowed.bin'>a</a>"
                                    "<a id='denied' href='/denied.bin'>d</a>"));
  testsupport::TempDir folder("qvk-downloads");
  Heard heard;
  ASSERT_TRUE(page_.RegisterDownloadHandler(
      [&](const std::string&, const std::string& url, const std::string& userText) {
        heard.Add(url + " " + userText);
      },
      "dl"));
  // Behaviour 1 with a folder is expected to save downloads there under the suggested name.
  ASSERT_TRUE(page_.SetDownloadBehavior(1, folder.Path().string()));
  Open(page_, "/links.html");
  ASSERT_EQ(page_.Evaluate("document.getElementById('allowed').click()"), 1);
  ASSERT_TRUE(Eventually([&] { return heard.Count() >= 1; }));
  EXPECT_EQ(heard.Lines()[0], server_.Url("/allowed.bin") + " dl");
  const auto saved = folder.Path() / "allowed.bin";
  // Polled because the file may exist before all of its bytes are written.
  EXPECT_TRUE(Eventually([&] { return ReadFile(saved) == bytes; }))
      << "saved: " << ReadFile(saved).size() << " bytes";

  // Behaviour 2 is expected to deny downloads.
  ASSERT_TRUE(page_.SetDownloadBehavior(2));
  ASSERT_EQ(page_.Evaluate("document.getElementById('denied').click()"), 1);
  // Waits until the server actually served the denied file, so the denial covers a real response.
  ASSERT_TRUE(Eventually([&] {
    for (const auto& request : server_.Requests())
      if (request.path == "/denied.bin") return true;
    return false;
  }));
  // Time for a download that should not happen to land anyway.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    files.push_back(entry.path().filename().string());
  // Only the allowed file may be in the folder.
  EXPECT_EQ(files, std::vector<std::string>{"allowed.bin"});
}

TEST_F(PageEvents, FileChooserIsAnsweredByTheRoutine) {
  testsupport::TempDir folder("qvk-chooser");
  ASSERT_TRUE(folder.WriteFile(kChineseName, "12345"));
  const std::string path936 = platform::Utf8ToGbk(folder.Sub(kChineseName));
  std::mutex mutex;
  std::vector<bool> singles;
  ASSERT_TRUE(page_.RegisterFileChooserHandler([&](const std::string&, bool single) {
    {
      std::lock_guard lock(mutex);
      singles.push_back(single);
    }
    // The answer lists one path, in code page 936, for both the single and the multiple input.
    return R"({"params":{"files":[")" + path936 + R"("]}})";
  }));
  ASSERT_TRUE(page_.SetInterceptFileChooserDialog(true));
  // Sets window.picked to name:size. The size 5 is the length of "12345".
  const std::string picked = "onchange=\"window.picked=this.files[0].name+':'+this.files[0].size\"";
  server_.Route("/chooser.html", Html("<input type='file' id='one' " + picked +
                                      "><input type='file' id='many' multiple " + picked + ">"));
  Open(page_, "/chooser.html");
  const std::string expected = platform::Utf8ToGbk(kChineseName) + ":5";
  for (const char* input : {"one", "many"}) {
    SCOPED_TRACE(input);
    // Resets window.picked before each click, so the second input cannot pass on the first one's
    // result.
    ASSERT_EQ(page_.EvaluateToText("window.picked='';document.getElementById('" +
                                   std::string(input) + "').click();'clicked'"),
              "clicked");
    EXPECT_TRUE(Eventually([&] { return page_.EvaluateToText("window.picked") == expected; }))
        << page_.EvaluateToText("window.picked");
  }
  std::lock_guard lock(mutex);
  // One call per click, in order: single is true for the plain input and false for the multiple
  // one.
  EXPECT_EQ(singles, (std::vector<bool>{true, false}));
}

TEST_F(PageEvents, FrameStoppedRoutineGetsTheMainFrameKeyAfterAReload) {
  std::mutex mutex;
  std::vector<std::pair<int64_t, std::string>> stops;  // time, frame key and user text
  Open(page_, "/page.html");
  ASSERT_TRUE(page_.RegisterFrameStoppedLoadingHandler(
      [&](int64_t stopTimeMs, const std::string& frameKey, const std::string& userText) {
        std::lock_guard lock(mutex);
        stops.emplace_back(stopTimeMs, frameKey + " " + userText);
      },
      "stops"));
  // The main frame's id is the page target's; its own session adds nothing.
  const std::string mainKey = TargetId() + "+-*/";
  const auto newestStop = [&]() -> std::optional<int64_t> {
    std::lock_guard lock(mutex);
    for (auto stop = stops.rbegin(); stop != stops.rend(); ++stop)
      if (stop->second == mainKey + " stops") return stop->first;
    return std::nullopt;
  };
  // The stop times the routine gets are compared against this same clock.
  const int64_t before = foundation::PerfCounterMs();
  ASSERT_TRUE(page_.Reload());
  // A stop of the earlier load may still reach the routine late.
  ASSERT_TRUE(Eventually([&] { return newestStop().value_or(before) > before; }));
  EXPECT_TRUE(page_.HasFrameStoppedLoadingSince(mainKey, before));
  // The routine is called after the stop was logged, with the logged time.
  EXPECT_TRUE(
      Eventually([&] { return !page_.HasFrameStoppedLoadingSince(mainKey, *newestStop()); }));
  // A frame key that never loaded has no stop.
  EXPECT_FALSE(page_.HasFrameStoppedLoadingSince(mainKey + "CHILD", before));
}

TEST_F(PageEvents, ExtraHeadersAndBlockedUrlsAfterEnablingTheNetwork) {
  ASSERT_TRUE(page_.EnableNetwork());
  ASSERT_TRUE(page_.SetExtraHttpHeaders({{"X-Extra", "one"}, {"X-Second", "two"}}));
  // The wildcard pattern blocks /blocked before any request leaves the browser.
  ASSERT_TRUE(page_.SetBlockedUrls({"*/blocked*"}));
  Open(page_, "/page.html");
  EXPECT_EQ(page_.EvaluateToText(Xhr("/api"), "", false, true), kJsonUtf8);
  EXPECT_EQ(page_.EvaluateToText(Xhr("/blocked")), "ERR");
  bool apiSeen = false;
  for (const auto& request : server_.Requests()) {
    // A blocked request must never reach the server, and each /api request must carry both extra
    // headers.
    EXPECT_NE(request.path, "/blocked");
    if (request.path != "/api") continue;
    apiSeen = true;
    EXPECT_EQ(request.Header("X-Extra"), "one");
    EXPECT_EQ(request.Header("X-Second"), "two");
  }
  EXPECT_TRUE(apiSeen);

  // Empty lists lift both.
  ASSERT_TRUE(page_.SetExtraHttpHeaders({}));
  ASSERT_TRUE(page_.SetBlockedUrls({}));
  // The server has no /blocked route, so the request now reaches it but gets a 404.
  EXPECT_EQ(page_.EvaluateToText(Xhr("/blocked")), "ERR");  // reached, but not routed: 404
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/blocked");
  // The last request carries no extra header any more.
  EXPECT_FALSE(requests.back().HasHeader("X-Extra"));
}

}  // namespace
