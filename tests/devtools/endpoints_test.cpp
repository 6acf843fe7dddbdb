/*
 * Tests the DevTools HTTP helpers against a local test server that serves a fixed "/json/list"
 * answer and answers every other path with a closing text. Each test calls ListPageIds,
 * CloseOtherPages, ClosePage, DevToolsHttpRequest or ComHttpRequest, then checks the server's log
 * of requests. ClosedIds reads from that log which target ids reached "/json/close/". The tests
 * cover which list entries are kept, which are closed while listing, the shape of every request,
 * and what port 0, an unreachable server and unusable answers give.
 */
#include "devtools/devtools_http.h"

#include <gtest/gtest.h>

#include "tests/support/test_http_server.h"

namespace devtools {
namespace {

using testsupport::HttpReply;
using testsupport::HttpRequestSeen;
using testsupport::TestHttpServer;

// A "/json/list" answer with one target of each kind that matters.
const char* const kTargets = R"([
  {"id": "P1", "type": "page", "url": "https://example.test/", "title": "\u4e2d"},
  {"id": "SW", "type": "service_worker", "url": "https://example.test/sw.js"},
  {"id": "O1", "type": "other", "url": "chrome-extension://x/bg.html"},
  {"id": "DT", "type": "page", "url": "devtools://devtools/bundled/inspector.html"},
  {"id": "PS", "type": "page", "url": "chrome://privacy-sandbox-dialog/notice"},
  {"id": "CP", "type": "Page", "url": "https://example.test/capital"},
  {"id": "P2", "type": "page", "url": "https://example.test/two"}
])";

class EndpointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only "/json/list" is routed, so the handler answers every "/json/close/<id>" request.
    server_.Route("/json/list", HttpReply::Text(200, kTargets));
    server_.SetHandler(
        [](const HttpRequestSeen&) { return HttpReply::Text(200, "Target is closing"); });
  }
  // Gives the closed ids in the order the server saw them; 12 is the length of "/json/close/", so
  // "/json/close/PS" yields "PS".
  std::vector<std::string> ClosedIds() const {
    std::vector<std::string> closed;
    for (const HttpRequestSeen& r : server_.Requests())
      if (r.path.starts_with("/json/close/")) closed.push_back(r.path.substr(12));
    return closed;
  }
  TestHttpServer server_;
};

TEST_F(EndpointsTest, ListKeepsPagesAndOtherTargetsAndClosesDialogs) {
  // The list starts as "stale" to show that the call replaces its contents rather than appending
  // to them.
  std::vector<std::string> ids = {"stale"};
  // Of the seven targets, only P1, O1 and P2 are kept: SW, DT and PS are dropped, and CP is
  // dropped because its type "Page" does not match "page" exactly.
  EXPECT_EQ(ListPageIds(server_.Port(), ids), 3);
  EXPECT_EQ(ids, (std::vector<std::string>{"P1", "O1", "P2"}));
  // Listing closes the dialog target PS as a side effect, and closes nothing else.
  EXPECT_EQ(ClosedIds(), std::vector<std::string>{"PS"});
}

TEST_F(EndpointsTest, EveryRequestIsAnEmptyPutWithTheHeaderBlock) {
  std::vector<std::string> ids;
  ListPageIds(server_.Port(), ids);
  auto seen = server_.Requests();
  // The two requests are the list itself and the close of PS.
  ASSERT_EQ(seen.size(), 2u);
  for (const HttpRequestSeen& r : seen) {
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.body, "");
    // The Referer is the full URL of the request that carries it.
    EXPECT_EQ(r.Header("Referer"), server_.Url(r.target));
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.Header("Accept-Language"), "zh-cn");
    EXPECT_EQ(r.Header("User-Agent"),
              "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)");
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
  }
}

TEST_F(EndpointsTest, CloseOtherPagesClosesTheRestOnlyWhenTheKeptOneIsListed) {
  // "nope" is not in the list, so only the listing's own close of PS happens.
  CloseOtherPages(server_.Port(), "nope");
  EXPECT_EQ(ClosedIds(), std::vector<std::string>{"PS"});
  // With O1 listed, the second listing closes PS again, then P1 and P2 in list order, and O1 stays
  // open.
  CloseOtherPages(server_.Port(), "O1");
  EXPECT_EQ(ClosedIds(), (std::vector<std::string>{"PS", "PS", "P1", "P2"}));
}

TEST_F(EndpointsTest, PortZeroSendsNothing) {
  std::vector<std::string> ids = {"kept"};
  // Port 0 sends nothing, returns 0 and leaves the caller's list untouched.
  EXPECT_EQ(ListPageIds(0, ids), 0);
  EXPECT_EQ(ids, std::vector<std::string>{"kept"});
  ClosePage(0, "P1");
  ClosePage(server_.Port(), "P1");
  EXPECT_EQ(ClosedIds(), std::vector<std::string>{"P1"});
}

TEST_F(EndpointsTest, AnswersAreConvertedAndCutAtNul) {
  struct Case {
    std::string body, text;
  };
  // Each case pairs a served body with the expected text: the first is converted to the bytes
  // shown, the second ends at its embedded NUL, and an empty body stays empty.
  for (const Case& c : {Case{"\xE4\xB8\xAD-ok", "\xD6\xD0-ok"},
                        Case{std::string("ab\0cd", 5), "ab"}, Case{"", ""}}) {
    // Status 500 shows that the body is returned whatever the status code.
    server_.Route("/answer", HttpReply::Text(500, c.body));
    EXPECT_EQ(DevToolsHttpRequest(server_.Url("/answer"), 0), c.text);
  }
}

TEST_F(EndpointsTest, UnusableAnswersListNothing) {
  // Empty text, non-JSON, an object instead of an array, and an array without objects each return
  // 0 and clear the list.
  for (const char* body : {"", "not json", "{\"id\": \"P1\"}", "[1, \"x\", null]"}) {
    server_.Route("/json/list", HttpReply::Text(200, body));
    std::vector<std::string> ids = {"stale"};
    EXPECT_EQ(ListPageIds(server_.Port(), ids), 0) << body;
    EXPECT_TRUE(ids.empty()) << body;
  }
}

TEST(Endpoints, NothingListeningGivesNothing) {
  int port = 0;
  {
    // The server is destroyed at the end of this block, so nothing listens on the port it had.
    TestHttpServer gone;
    port = gone.Port();
  }
  std::vector<std::string> ids = {"stale"};
  EXPECT_EQ(ListPageIds(port, ids), 0);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(DevToolsHttpRequest("http://127.0.0.1:" + std::to_string(port) + "/json/version"), "");
  EXPECT_TRUE(ComHttpRequest("http://127.0.0.1:" + std::to_string(port) + "/", "put").empty());
}

}  // namespace
}  // namespace devtools
