// Cookies, DOM storage, clearing an origin's data and file inputs on a real
// headless Chromium, with pages of a loopback server on 127.0.0.1 (and, for a
// cross-site frame, on localhost).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser_controller.h"
#include "page/page_controller.h"
#include "tests/support/chromium_tab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace {

// Code page 936 and UTF-8 forms of the texts the pages see.
constexpr const char* kZhong936 = "\xD6\xD0";  // 中
// UTF-8 form of the text above. The server sees this form in the Cookie header, while the
// controller takes and returns the code page 936 form.
constexpr const char* kZhongUtf8 = "\xE4\xB8\xAD";
constexpr const char* kKey936 = "\xBC\xFC";                   // 键
// The value holds both a single and a double quote. Setting and reading it must carry quotes
// through unchanged.
constexpr const char* kValue936 = "\xD6\xB5'\"";              // 值'"
// The file is written to disk under the UTF-8 name, but the controller is given a path built from
// this 936 form. The page then reports this same 936 name.
constexpr const char* kFileName936 = "\xD7\xCA\xC1\xCF.txt";  // 资料.txt
constexpr const char* kFileNameUtf8 = "\xE8\xB5\x84\xE6\x96\x99.txt";

testsupport::HttpReply Html(const std::string& body) {
  testsupport::HttpReply reply;
  reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.body = "<html><head><title>t</title></head><body>" + body + "</body></html>";
  return reply;
}

// Each test gets the suite's browser from ChromiumTabTest plus a loopback server of its own. Tests
// register their routes before showing a page.
class StoragePage : public testsupport::ChromiumTabTest {
 protected:
  // A cross-site frame gets a session of its own only in a process of its own.
  static void SetUpTestSuite() {
    testsupport::Chromium::Options options;
    options.extraFlags = {"--site-per-process"};
    // gtest runs SetUpTestSuite once per suite, so every test of this fixture shares the one
    // browser started with these flags.
    StartBrowser(options);
  }
  void SetUp() override {
    ChromiumTabTest::SetUp();
    // An ASSERT failing inside the base SetUp only returns from that call, so the failure is
    // checked here before going on.
    if (HasFatalFailure()) return;
    ASSERT_GT(server_.Port(), 0);
  }

  // Binds, connects (a missed upgrade on a loaded machine is retried) and
  // shows `path` of the server.
  template <typename Controller>
  void Show(Controller& controller, const std::string& path) {
    ASSERT_TRUE(controller.BindToTarget(Port(), TargetId()));
    ASSERT_TRUE(controller.EnsureConnected() || controller.EnsureConnected());
    ASSERT_TRUE(controller.Navigate(server_.Url(path)));
    ASSERT_TRUE(controller.WaitForLoad(20000));
  }
  // Reads until `read` gives `expected`; the last value read.
  template <typename Read>
  static std::string WaitForValue(Read read, const std::string& expected) {
    std::string value;
    // The result of Eventually is ignored. Returning the last value read lets the caller's
    // EXPECT_EQ show what was actually there when the wait timed out.
    Eventually([&] { return (value = read()) == expected; }, 10000);
    return value;
  }
  // The "Cookie" header of the last request for `path`; "-" when none came.
  std::string CookieHeaderOf(const std::string& path) const {
    std::string header = "-";
    // The last request for `path` wins. A request without a cookie gives the header's empty value,
    // so "-" only means the path was never requested.
    for (const auto& request : server_.Requests())
      if (request.path == path) header = request.Header("cookie");
    return header;
  }
  std::string Origin() const { return server_.Url(); }

  testsupport::TestHttpServer server_;
};

using Cookies = StoragePage;
using DomStorage = StoragePage;
using BrowsingData = StoragePage;
using FileInput = StoragePage;

TEST_F(Cookies, CookieTextReachesTheServerAndIsDeletedAgain) {
  for (const char* path : {"/", "/second", "/third"}) server_.Route(path, Html(path));
  page::PageController controller;
  ASSERT_NO_FATAL_FAILURE(Show(controller, "/"));

  ASSERT_TRUE(controller.SetCookieText(std::string("a=1; b=") + kZhong936));
  ASSERT_TRUE(controller.Navigate(server_.Url("/second")));
  ASSERT_TRUE(controller.WaitForLoad(20000));
  const std::string header = CookieHeaderOf("/second");
  EXPECT_NE(header.find("a=1"), std::string::npos) << header;
  EXPECT_NE(header.find(std::string("b=") + kZhongUtf8), std::string::npos) << header;

  const std::string text = controller.GetCookieText();
  const std::string b = std::string("b=") + kZhong936 + ";";
  EXPECT_NE(text.find("a=1;"), std::string::npos) << text;
  EXPECT_NE(text.find(b), std::string::npos) << text;
  // "a=1;" is 4 bytes, so the text holds exactly these two cookies and nothing else. With b = "b="
  // plus 2 bytes plus ";" (5 bytes), the expected size is 9.
  EXPECT_EQ(text.size(), 4 + b.size()) << text;
  std::vector<page::CookieRecord> cookies;
  ASSERT_EQ(controller.GetCookies(server_.Url("/"), cookies), 2);
  EXPECT_EQ(cookies[0].domain, "127.0.0.1");
  // Without an address: every cookie of the browser.
  EXPECT_EQ(controller.GetCookies("", cookies), 2);

  ASSERT_TRUE(controller.DeleteCookies("a", "127.0.0.1"));
  // With "a" deleted for that domain, the text is exactly the b cookie, separator included.
  EXPECT_EQ(controller.GetCookieText(), b);
  ASSERT_TRUE(controller.ClearCookies(""));
  ASSERT_TRUE(controller.Navigate(server_.Url("/third")));
  ASSERT_TRUE(controller.WaitForLoad(20000));
  // After ClearCookies the request to /third carried no cookie at all, so the server saw an empty
  // header rather than "-".
  EXPECT_EQ(CookieHeaderOf("/third"), "");
  EXPECT_EQ(controller.GetCookieText(), "");

  // The browser controller of the same page: an HttpOnly cookie by address,
  // which the page's script cannot see, and the deletion of that address's.
  browser::BrowserController other;
  ASSERT_TRUE(other.BindToTarget(Port(), TargetId()));
  ASSERT_TRUE(
      other.SetCookie("h", "1", {}, server_.Url("/"), "/", std::nullopt, std::nullopt, true));
  ASSERT_EQ(other.GetCookies(server_.Url("/"), cookies), 1);
  EXPECT_EQ(cookies[0].name, "h");
  EXPECT_EQ(cookies[0].httpOnly, 1);
  // An HttpOnly cookie is hidden from script, so document.cookie stays empty even though
  // GetCookies finds it.
  EXPECT_EQ(other.EvaluateToText("document.cookie"), "");
  EXPECT_TRUE(other.DeleteCookiesForUrl(server_.Url("/")));
  EXPECT_EQ(other.GetCookies(server_.Url("/"), cookies), 0);
}

TEST_F(DomStorage, ItemsAreSetReadRemovedAndCleared) {
  server_.Route(
      "/",
      Html("<script>localStorage.setItem('p1', 'one');"
           "localStorage.setItem('p2', 'two');"
           "localStorage.setItem('a3', 'three'); localStorage.setItem('z4', 'four');</script>"));
  browser::BrowserController controller;
  ASSERT_NO_FATAL_FAILURE(Show(controller, "/"));

  // The page's own order (the browser's, not the order of setting).
  std::vector<page::StorageItem> items;
  // The page's script set four local items.
  ASSERT_EQ(controller.GetDomStorageItems(true, Origin(), items), 4);
  std::string listed;
  // Joins the items as "key=value" with commas. This is compared with the page's own enumeration,
  // so the controller must return the browser's order.
  for (const auto& item : items)
    listed += (listed.empty() ? "" : ",") + item.key + "=" + item.value;
  EXPECT_EQ(listed,
            controller.EvaluateToText(
                "[...Array(localStorage.length).keys()].map(i => localStorage.key(i) + '=' + "
                "localStorage.getItem(localStorage.key(i))).join(',')"));

  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "session");
    const std::string area = local ? "localStorage" : "sessionStorage";
    const auto read = [&] {
      return controller.EvaluateToText("String(" + area + ".getItem('" + kKey936 + "'))");
    };
    ASSERT_TRUE(controller.SetDomStorageItem(local, Origin(), kKey936, kValue936));
    // The item is set through the controller, and the page may see it only a moment later, so the
    // read is repeated.
    EXPECT_EQ(WaitForValue(read, kValue936), kValue936);
    std::vector<page::DomStorageEntry> entries;
    // localStorage already holds the page's four items, so it has 5; sessionStorage only holds the
    // new one.
    ASSERT_EQ(controller.GetDomStorageItems(local, Origin(), entries), local ? 5 : 1);
    std::string value = "-";
    for (const auto& entry : entries)
      if (entry.key == kKey936) value = entry.value;
    EXPECT_EQ(value, kValue936);

    ASSERT_TRUE(controller.RemoveDomStorageItem(local, Origin(), kKey936));
    // getItem of a missing key gives null, which String() turns into "null".
    EXPECT_EQ(WaitForValue(read, "null"), "null");
    ASSERT_TRUE(controller.ClearDomStorage(local, Origin()));
    const auto length = [&] { return controller.EvaluateToText(area + ".length"); };
    EXPECT_EQ(WaitForValue(length, "0"), "0");
    EXPECT_EQ(controller.GetDomStorageItems(local, Origin(), entries), 0);
  }
}

TEST_F(BrowsingData, TheShownOriginsStorageAndCookiesAreEmptied) {
  server_.Route("/", Html("<script>localStorage.setItem('l', '1');"
                          "sessionStorage.setItem('s', '1'); document.cookie = 'c=1';</script>"));
  page::PageController controller;
  ASSERT_NO_FATAL_FAILURE(Show(controller, "/"));
  const auto state = [&] {
    return controller.EvaluateToText(
        "localStorage.length + '/' + sessionStorage.length + '/' + document.cookie");
  };
  ASSERT_EQ(state(), "1/1/c=1");

  // Another host of the same server is another origin; cookies ignore ports,
  // so another port of 127.0.0.1 would not tell.
  EXPECT_TRUE(
      controller.ClearBrowsingData(false, "http://localhost:" + std::to_string(server_.Port())));
  EXPECT_EQ(state(), "1/1/c=1");

  // Without an origin, the call must empty the shown page's storage and cookie. The cookie part
  // being empty leaves the trailing "/" in "0/0/".
  EXPECT_TRUE(controller.ClearBrowsingData(false));
  EXPECT_EQ(WaitForValue(state, "0/0/"), "0/0/");
}

TEST_F(FileInput, FilesReachTheChosenInputAlsoInACrossSiteFrame) {
  const std::string other = "http://localhost:" + std::to_string(server_.Port());
  server_.Route("/", Html("<input type=file id=first><input type=file id=second>"
                          "<iframe src='" +
                          other + "/frame'></iframe>"));
  server_.Route("/frame", Html("<input type=file>"));
  testsupport::TempDir folder;
  ASSERT_TRUE(folder.WriteFile(kFileNameUtf8, "hello"));
  const std::string path = folder.Path().string() + "/" + kFileName936;

  page::PageController controller;
  ASSERT_NO_FATAL_FAILURE(Show(controller, "/"));
  const auto chosen = [&](int index, const std::string& frameHandle = {}) {
    return controller.EvaluateToText(
        "(() => { const f = document.querySelectorAll('input[type=file]')[" +
            std::to_string(index) +
            "].files; return f.length ? f.length + '|' + f[0].name + '|' + f[0].size : '0'; })()",
        frameHandle);
  };
  const std::string expected = std::string("1|") + kFileName936 + "|5";

  // An empty selector with index 1 picks the second file input of the main document; the first
  // stays empty.
  ASSERT_TRUE(controller.SetFileInputFiles({path}, "", 1));
  EXPECT_EQ(chosen(1), expected);
  EXPECT_EQ(chosen(0), "0");
  // The main document has only two file inputs, so index 2 fails; the iframe's input is not
  // counted here.
  EXPECT_FALSE(controller.SetFileInputFiles({path}, "", 2));

  std::vector<page::FrameRecord> frames;
  // The main frame and the cross-site iframe, with the iframe second.
  ASSERT_EQ(controller.ListFrames(frames), 2);
  const page::FrameRecord& frame = frames[1];
  ASSERT_EQ(frame.url, other + "/frame");
  ASSERT_FALSE(frame.contextHandle.empty());
  // The selector and index are resolved inside the frame's context, so its only input is index 0.
  ASSERT_TRUE(controller.SetFileInputFiles({path}, "input", 0, frame.contextHandle));
  EXPECT_EQ(chosen(0, frame.contextHandle), expected);
}

}  // namespace
