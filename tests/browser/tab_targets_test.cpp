/*
 * Checks the HTTP-side target helpers against a local test server that answers fixed routes and
 * records every request target. Entry and List build the browser's /json/list format by hand, and
 * Targets filters the recorded requests by prefix, so tests can see which /json/new and
 * /json/close/ calls were made. PopupBrowser scripts a browser whose list changes after a popup
 * opens. ExtensionPopups registers the two extension ids the popup helpers act on and clears them
 * after each test.
 */
#include "browser/tab_targets.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include <gtest/gtest.h>

#include "tests/support/test_http_server.h"

namespace browser {
namespace {

using testsupport::HttpReply;
using testsupport::HttpRequestSeen;

// A target list entry as the browser writes it.
std::string Entry(const std::string& id, const std::string& type, const std::string& url,
                  const std::string& title = "") {
  // Pieces are concatenated without escaping, so ids, urls and titles must hold no quotes or
  // backslashes; each entry gets a debugger URL ending in its own id.
  return R"({"id":")" + id + R"(","type":")" + type + R"(","url":")" + url + R"(","title":")" +
         title + R"(","webSocketDebuggerUrl":"ws://127.0.0.1:1/devtools/page/)" + id + R"("})";
}

std::string List(std::initializer_list<std::string> entries) {
  std::string text = "[";
  // A size above 1 means an entry already follows the opening bracket, so commas go only between
  // entries; an empty list gives "[]".
  for (const std::string& entry : entries) text += (text.size() > 1 ? "," : "") + entry;
  return text + "]";
}

std::vector<std::string> Targets(const testsupport::TestHttpServer& server,
                                 std::string_view prefix) {
  std::vector<std::string> targets;
  for (const HttpRequestSeen& request : server.Requests())
    if (request.target.rfind(prefix, 0) == 0) targets.push_back(request.target);
  return targets;
}

TEST(TabTargets, UrlEncodeTable) {
  // Spaces become %20, not +, and slash, question mark and equals are escaped; the next line lists
  // the characters left as they are.
  EXPECT_EQ(UrlEncode("a b/c?d=e"), "a%20b%2Fc%3Fd%3De");
  EXPECT_EQ(UrlEncode("-_.!~*'()AZaz09"), "-_.!~*'()AZaz09");
  EXPECT_EQ(UrlEncode("\xD6\xD0"), "%E4%B8%AD");  // code page 936 "中": its three UTF-8 bytes
  // Percent, ampersand, plus and hash are escaped, and a control byte such as 0x01 becomes %01
  // with uppercase hex.
  EXPECT_EQ(UrlEncode("%&+#\x01"), "%25%26%2B%23%01");
  EXPECT_EQ(UrlEncode(""), "");
}

TEST(TabTargets, CollectTabsKeepsPagesAndPlainOthers) {
  testsupport::TestHttpServer server;
  server.Route(
      "/json/list",
      HttpReply::Text(200, List({Entry("P1", "page", "devtools://devtools/x", "\xE4\xB8\xAD"),
                                 Entry("O1", "other", "devtools://devtools/y"),
                                 Entry("O2", "other", "https://a/"),
                                 Entry("D1", "page", "chrome://privacy-sandbox-dialog/"),
                                 Entry("W1", "service_worker", "https://a/sw.js"),
                                 Entry("B1", "background_page", "chrome-extension://x/")})));
  std::vector<TabInfo> tabs{{"stale", "", "", ""}};
  ASSERT_EQ(CollectTabs(server.Port(), tabs), 3);
  EXPECT_EQ(tabs[0].id, "P1");
  EXPECT_EQ(tabs[0].title, "\xD6\xD0");  // 936
  EXPECT_EQ(tabs[0].type, "page");
  EXPECT_EQ(tabs[1].id, "O2");
  EXPECT_EQ(tabs[1].url, "https://a/");
  EXPECT_EQ(tabs[2].id, "D1");
  // Collecting reads the list only and closes nothing, not even the privacy-sandbox dialog.
  EXPECT_TRUE(Targets(server, "/json/close/").empty());

  // Port 0 fails without touching the vector, while an empty reply from a live server clears it;
  // both return 0.
  EXPECT_EQ(CollectTabs(0, tabs), 0);
  EXPECT_EQ(tabs.size(), 3u);
  server.Route("/json/list", HttpReply::Text(200, ""));
  EXPECT_EQ(CollectTabs(server.Port(), tabs), 0);
  EXPECT_TRUE(tabs.empty());
}

TEST(TabTargets, FindPageTargetTable) {
  testsupport::TestHttpServer server;
  server.Route("/json/list",
               HttpReply::Text(200, List({Entry("O1", "other", "https://shop/a", "Shop"),
                                          Entry("P1", "page", "https://news/a", "News Today"),
                                          Entry("P2", "page", "https://shop/b", "Shop Cart")})));
  struct Case {
    const char* url;
    const char* title;
    const char* id;  // "" for none
  };
  const Case cases[] = {
      {"shop", "", "P2"}, {"", "News", "P1"}, {"shop", "Cart", "P2"}, {"news", "Cart", ""},
      {"", "", ""},       {"SHOP", "", ""},   {"https://", "", "P1"}, {"", "shop", ""},
  };
  for (const Case& c : cases) {
    // found starts true, so the check below shows FindPageTarget sets it to false on every miss.
    bool found = true;
    EXPECT_EQ(FindPageTarget(server.Port(), c.url, c.title, found), c.id)
        << c.url << "|" << c.title;
    EXPECT_EQ(found, *c.id != '\0') << c.url << "|" << c.title;
  }
}

TEST(TabTargets, OpenTargetEncodesTheAddress) {
  testsupport::TestHttpServer server;
  server.Route("/json/new", HttpReply::Text(200, Entry("N1", "page", "about:blank")));
  std::string webSocketUrl;
  // The address is percent-encoded and sent as the query of a PUT to /json/new; the returned id
  // and, through the optional pointer, the debugger URL come from the JSON reply.
  EXPECT_EQ(OpenTarget(server.Port(), "http://h/s?q=\xD6\xD0 x", &webSocketUrl), "N1");
  EXPECT_EQ(webSocketUrl, "ws://127.0.0.1:1/devtools/page/N1");
  // An empty address sends /json/new with no query at all.
  EXPECT_EQ(OpenTarget(server.Port(), ""), "N1");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/json/new?http%3A%2F%2Fh%2Fs%3Fq%3D%E4%B8%AD%20x");
  EXPECT_EQ(requests[1].target, "/json/new");

  // A reply that is not JSON and an unreachable port both give an empty id.
  server.Route("/json/new", HttpReply::Text(200, "Could not create"));
  EXPECT_EQ(OpenTarget(server.Port(), "x"), "");
  EXPECT_EQ(OpenTarget(0, "x"), "");
}

// A browser whose popup tab leaves the list after `listedPolls` list requests,
// or never when it is negative.
class PopupBrowser {
 public:
  // /json/new marks the popup as opened; /json/list always lists P1 and the extension's background
  // page and, once opened, counts each request and adds POP while the count is at most
  // listedPolls. Any other path, /json/close/ included, gets a plain text reply. State read by
  // PollsAfterOpen is guarded by mutex_.
  PopupBrowser(std::string extensionId, int listedPolls)
      : extensionId_(std::move(extensionId)), listedPolls_(listedPolls) {
    server_.SetHandler([this](const HttpRequestSeen& request) {
      std::lock_guard lock(mutex_);
      if (request.path == "/json/new") {
        opened_ = true;
        return HttpReply::Text(200, Entry("POP", "page", "chrome-extension://x/popup.html"));
      }
      if (request.path == "/json/list") {
        std::string list = "[" + Entry("P1", "page", "https://a/") + "," +
                           Entry("BG", "background_page",
                                 "chrome-extension://" + extensionId_ + "/offscreen.html");
        // Polls count only after /json/new has been seen, so the list read that checks for the
        // extension is not counted.
        if (opened_) {
          ++pollsAfterOpen_;
          if (listedPolls_ < 0 || pollsAfterOpen_ <= listedPolls_)
            list += "," + Entry("POP", "page", "chrome-extension://x/popup.html");
        }
        return HttpReply::Text(200, list + "]");
      }
      return HttpReply::Text(200, "Target is closing");
    });
  }
  int Port() const { return server_.Port(); }
  int PollsAfterOpen() {
    std::lock_guard lock(mutex_);
    return pollsAfterOpen_;
  }
  const testsupport::TestHttpServer& Server() const { return server_; }

 private:
  std::string extensionId_;
  int listedPolls_;
  std::mutex mutex_;
  bool opened_ = false;
  int pollsAfterOpen_ = 0;
  testsupport::TestHttpServer server_;
};

class ExtensionPopups : public ::testing::Test {
 protected:
  // The popup helpers act only on registered ids; TearDown empties the list so it does not carry
  // over into other tests.
  void SetUp() override { SetKnownExtensionIds({kCleaner, kProxy}); }
  void TearDown() override { SetKnownExtensionIds({}); }
  static constexpr const char* kCleaner = "abcdefghijklmnopabcdefghijklmnop";
  static constexpr const char* kProxy = "ponmlkjihgfedcbaponmlkjihgfedcba";
};

TEST_F(ExtensionPopups, PopupThatClosesItself) {
  PopupBrowser browser(kCleaner, 2);
  // With listedPolls 2 the popup is listed on the first two polls after opening and gone on the
  // third, so the run succeeds without closing it.
  EXPECT_TRUE(RunExtensionPopup(browser.Port(), 0));
  EXPECT_EQ(Targets(browser.Server(), "/json/new"),
            std::vector<std::string>{"/json/new?chrome-extension%3A%2F%2F" + std::string(kCleaner) +
                                     "%2Fpopup.html%3FQCHC%3DA"});
  EXPECT_TRUE(Targets(browser.Server(), "/json/close/").empty());
  // The first list tells whether the extension is there; then 3 polls.
  EXPECT_EQ(browser.PollsAfterOpen(), 3);
}

TEST_F(ExtensionPopups, PopupThatStaysIsClosedAfterItsPolls) {
  PopupBrowser eleven(kCleaner, -1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunExtensionPopup(eleven.Port(), 11));
  // Eleven polls taking at least 1100 ms means a pause of at least 100 ms per poll on average. A
  // popup that never leaves makes the run return false and is closed by its id.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1100));
  EXPECT_EQ(eleven.PollsAfterOpen(), 11);
  EXPECT_EQ(Targets(eleven.Server(), "/json/close/"), std::vector<std::string>{"/json/close/POP"});

  // Ten or fewer polls mean the default of 60.
  PopupBrowser ten(kCleaner, -1);
  EXPECT_FALSE(RunExtensionPopup(ten.Port(), 10));
  EXPECT_EQ(ten.PollsAfterOpen(), 60);
}

TEST_F(ExtensionPopups, UnlistedExtensionOpensNothing) {
  // The background page belongs to an unregistered id, so neither helper opens a popup; port 0
  // fails as well.
  PopupBrowser browser("someoneelseentirelyxxxxxxxxxxxxx", 0);
  EXPECT_FALSE(RunExtensionPopup(browser.Port(), 11));
  EXPECT_FALSE(SetProxyByExtensionImpl(browser.Port(), 1, "h", 1, "", ""));
  EXPECT_TRUE(Targets(browser.Server(), "/json/new").empty());
  EXPECT_FALSE(RunExtensionPopup(0, 11));
}

TEST_F(ExtensionPopups, ProxyPopupCarriesTheSettings) {
  PopupBrowser browser(kProxy, 0);
  // Proxy type 4 is sent as socks5, and the parameters a to e carry type, host, port, user and
  // password. After the double encoding the space in the host becomes %2520 and the ampersand in
  // the password %2526.
  EXPECT_TRUE(SetProxyByExtensionImpl(browser.Port(), 4, "h o", 1080, "u", "p&w"));
  // The query is encoded once by itself and once more as the address of "/json/new".
  EXPECT_EQ(Targets(browser.Server(), "/json/new"),
            std::vector<std::string>{"/json/new?chrome-extension%3A%2F%2F" + std::string(kProxy) +
                                     "%2Fpopup.html%3Fa%3Dsocks5%26b%3Dh%2520o%26c%3D1080%26d%3Du%"
                                     "26e%3Dp%2526w"});
}

}  // namespace
}  // namespace browser
