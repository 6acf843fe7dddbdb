/*
 * Drives HttpRequest against a local TestHttpServer that records each request it receives, then
 * checks what was sent and what the call returned. The cases cover default headers per method,
 * cookie rewriting and merging, redirects, time-outs, body limits, a reused HttpRequestObject, a
 * refused self-signed server, body encoding, header injection, proxy credentials, and name lookups
 * cut short by EndableWaits. Options go in as designated initializers, and status, response
 * headers and cookies come back through pointers. A status of 0 marks an exchange with no usable
 * answer, and the tests then expect an empty body, empty headers and empty received cookies.
 */
#include "foundation/http_request.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/waits.h"
#include "tests/support/silent_name_lookup.h"
#include "tests/support/test_http_server.h"

namespace foundation {
namespace {

using testsupport::HttpReply;
using testsupport::HttpRequestSeen;
using testsupport::TestHttpServer;

// Names of the request's headers in order, for the ones the test cares about.
std::vector<std::string> NamesAmong(const HttpRequestSeen& request,
                                    const std::vector<std::string>& wanted) {
  // The outer loop walks the sent headers, so the result follows the order on the wire, and a
  // wanted name sent twice appears twice.
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers)
    for (const std::string& w : wanted)
      if (name == w) names.push_back(name);
  return names;
}

// Counts exact, case-sensitive name matches; each comparison adds 0 or 1.
int CountOf(const HttpRequestSeen& request, std::string_view name) {
  int count = 0;
  for (const auto& header : request.headers) count += header.first == name;
  return count;
}

// Measured on the steady clock, so a change of system time cannot distort the time-out checks.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class HttpRequestTest : public ::testing::Test {
 protected:
  // Expects exactly one recorded request. With none it returns an empty HttpRequestSeen, so the
  // test goes on instead of reading an empty vector; with several it returns the last.
  HttpRequestSeen Only() {
    auto seen = server_.Requests();
    EXPECT_EQ(seen.size(), 1u);
    return seen.empty() ? HttpRequestSeen{} : seen.back();
  }
  // A fresh server for each test, since gtest builds a new fixture per test.
  TestHttpServer server_;
};

// The caller's lowercase user-agent line replaces the default one and comes first. The remaining
// defaults follow in a fixed order, and Referer defaults to the request's own URL.
TEST_F(HttpRequestTest, PostGetsTheDefaultHeadersAfterTheCallersInOrder) {
  const std::string url = server_.Url("/form?x=1");
  int status = 0;
  Bytes body = HttpRequest({.url = url,
                            .method = kHttpPost,
                            .bodyText = "a=1",
                            .headers = "user-agent: Mine/1.0",
                            .status = &status});
  // Nothing is routed at /form, so the server answers 404, yet the request is still recorded.
  EXPECT_EQ(status, 404);
  HttpRequestSeen seen = Only();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, "a=1");
  EXPECT_EQ(
      NamesAmong(seen, {"User-Agent", "Accept", "Referer", "Accept-Language", "Content-Type"}),
      (std::vector<std::string>{"User-Agent", "Accept", "Referer", "Accept-Language",
                                "Content-Type"}));
  EXPECT_EQ(seen.Header("User-Agent"), "Mine/1.0");
  EXPECT_EQ(CountOf(seen, "User-Agent"), 1);
  EXPECT_EQ(seen.Header("Accept"), "*/*");
  EXPECT_EQ(seen.Header("Referer"), url);
  EXPECT_EQ(seen.Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(seen.Header("Content-Type"), "application/x-www-form-urlencoded");
}

// Each row gives a method value, the caller's header text and whether defaults are on, then the
// method the server saw and the headers it must or must not have. Method 9 matches no constant and
// goes out as GET. PUT and OPTIONS carry a zero Content-Length but no Content-Type, and DELETE
// without defaults sends none of the defaults. A keep-alive Connection line among other lines is
// dropped while close is kept, and names are capitalized per hyphen-separated word.
TEST_F(HttpRequestTest, HeaderRulesPerMethodAndText) {
  struct Case {
    int method;
    std::string headers;
    bool defaults;
    std::string sentMethod;
    std::vector<std::pair<std::string, std::string>> present;  // value "" only checks presence
    std::vector<std::string> absent;
  };
  // The default user agent that a GET with defaults on must carry.
  const std::string ua = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
  const Case cases[] = {
      {kHttpGet, "", true, "GET", {{"User-Agent", ua}}, {"Content-Type", "Content-Length"}},
      {9, "", true, "GET", {{"Accept", "*/*"}}, {"Content-Type"}},
      {kHttpPut, "", true, "PUT", {{"Content-Length", "0"}}, {"Content-Type"}},
      {kHttpHead, "", true, "HEAD", {{"Accept", "*/*"}}, {"Content-Type", "Content-Length"}},
      {kHttpOptions, "", true, "OPTIONS", {{"Content-Length", "0"}}, {"Content-Type"}},
      {kHttpDelete, "", false, "DELETE", {}, {"User-Agent", "Accept", "Referer"}},
      {kHttpGet, "accept: text/html", true, "GET", {{"Accept", "text/html"}}, {}},
      {kHttpGet,
       "X-A: 1\r\nConnection: keep-alive\r\nX-B: 2",
       false,
       "GET",
       {{"X-A", "1"}, {"X-B", "2"}},
       {"Connection"}},
      {kHttpGet, "X-A: 1\r\nConnection: close", false, "GET", {{"Connection", "close"}}, {}},
      {kHttpGet, "X-Only: one", false, "GET", {{"X-Only", "one"}}, {"Accept"}},
      {kHttpGet, "x-raw-name: v", false, "GET", {{"X-Raw-Name", "v"}}, {}},
  };
  for (const Case& c : cases) {
    // A server per row limits each row's Requests() to that row's single request.
    TestHttpServer server;
    HttpRequest({.url = server.Url("/h"),
                 .method = c.method,
                 .headers = c.headers,
                 .defaultHeaders = c.defaults});
    auto seen = server.Requests();
    // ASSERT returns from the whole test, so a row that sends no request, or several, stops the
    // rows after it.
    ASSERT_EQ(seen.size(), 1u) << c.headers;
    EXPECT_EQ(seen[0].method, c.sentMethod);
    for (const auto& [name, value] : c.present) {
      EXPECT_EQ(CountOf(seen[0], name), 1) << name << " in case " << c.headers;
      if (!value.empty()) {
        EXPECT_EQ(seen[0].Header(name), value) << name;
      }
    }
    for (const std::string& name : c.absent)
      EXPECT_FALSE(seen[0].HasHeader(name)) << name << " in case " << c.method << c.headers;
  }
}

// Unlike the table row that mixes it with other lines, a keep-alive line standing alone is kept.
TEST_F(HttpRequestTest, SingleKeepAliveLineIsSentAsItIs) {
  HttpRequest(
      {.url = server_.Url("/"), .headers = "Connection: keep-alive", .defaultHeaders = false});
  EXPECT_EQ(Only().Header("Connection"), "keep-alive");
}

TEST_F(HttpRequestTest, CookiesAreRewrittenSentCollectedAndMerged) {
  // Of the three Set-Cookie lines, b=3 and c=deleted carry an attribute and t=1 does not.
  server_.Route("/c", {.headers = {{"Set-Cookie", "b=3; Path=/"},
                                   {"Set-Cookie", "c=deleted; Path=/"},
                                   {"Set-Cookie", "t=1"}},
                       .body = "ok"});
  std::string cookies = "Cookie: a=1; b=2";
  std::string received;
  Bytes body =
      HttpRequest({.url = server_.Url("/c"), .cookies = &cookies, .responseCookies = &received});
  EXPECT_EQ(body, "ok");
  // The caller's "Cookie:" prefix is not part of the value that is sent.
  EXPECT_EQ(Only().Header("Cookie"), "a=1; b=2");
  // Merging traced: the received cookies come first (b=3 and c=deleted; t=1 is left out for
  // lacking an attribute). Then c=deleted drops c, the sent b=2 gives way to b=3, and the sent a=1
  // is appended. The result, b=3; a=1, is also written back into cookies.
  EXPECT_EQ(received, "b=3; a=1");
  EXPECT_EQ(cookies, "b=3; a=1");

  // With merging off, received holds the collected cookies as they came, and the caller's text
  // only loses its "Cookie:" prefix, keeping the space after it.
  std::string unmerged = "Cookie: a=1";
  HttpRequest({.url = server_.Url("/c"),
               .cookies = &unmerged,
               .responseCookies = &received,
               .mergeCookies = false});
  EXPECT_EQ(unmerged, " a=1");
  EXPECT_EQ(received, "b=3; c=deleted");
}

// Without a cookies pointer, no Cookie header is sent at all.
TEST_F(HttpRequestTest, NoCookieHeaderUnlessCookiesAreGiven) {
  HttpRequest({.url = server_.Url("/")});
  EXPECT_FALSE(Only().HasHeader("Cookie"));
}

// The 302 from /old points to /new. By default the redirect is followed, and responseHeaders holds
// only the final answer's header lines, each ending in CRLF, with no status line.
TEST_F(HttpRequestTest, RedirectFollowedKeepsOnlyTheFinalHeaders) {
  server_.Route(
      "/old", {.status = 302, .headers = {{"Location", "/new"}, {"X-Hop", "1"}}, .body = "moved"});
  server_.Route("/new", {.headers = {{"X-Final", "yes"}}, .body = "arrived"});
  std::string headers;
  int status = 0;
  Bytes body =
      HttpRequest({.url = server_.Url("/old"), .responseHeaders = &headers, .status = &status});
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "arrived");
  EXPECT_NE(headers.find("X-Final: yes\r\n"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("X-Hop"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("HTTP/"), std::string::npos) << headers;

  // With noRedirect the 302 itself is returned, along with its body and Location.
  body = HttpRequest({.url = server_.Url("/old"),
                      .responseHeaders = &headers,
                      .status = &status,
                      .noRedirect = true});
  EXPECT_EQ(status, 302);
  EXPECT_EQ(body, "moved");
  EXPECT_NE(headers.find("Location: /new\r\n"), std::string::npos) << headers;
  // Two requests for the followed redirect and one for the unfollowed one.
  EXPECT_EQ(server_.RequestCount(), 3u);
}

TEST_F(HttpRequestTest, NoAnswerGivesStatusZeroWithinTheTimeOut) {
  server_.Route("/hang", HttpReply::Hang());
  // The outputs start out holding stale text, so the test sees that a failed exchange overwrites
  // each of them with empty text and sets status to 0.
  std::string headers = "stale", cookies = "a=1", received = "stale";
  int status = -1;
  const auto start = std::chrono::steady_clock::now();
  Bytes body = HttpRequest({.url = server_.Url("/hang"),
                            .cookies = &cookies,
                            .responseCookies = &received,
                            .responseHeaders = &headers,
                            .status = &status,
                            .timeoutSeconds = 1});
  // The bound is far above the 1 s time-out, so only a call that ignores the time-out breaks it.
  EXPECT_LT(SecondsSince(start), 15.0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(headers, "");
  EXPECT_EQ(received, "");
}

TEST_F(HttpRequestTest, AnswerThatStopsMidwayIsAFailureNotAShortBody) {
  // The headers, with their Set-Cookie, arrive whole, and the body stops after 10 of its 64 bytes.
  // The exchange still counts as failed, so neither the headers nor the cookie are reported.
  server_.Route("/stall", {.headers = {{"Set-Cookie", "s=1; Path=/"}},
                           .body = std::string(64, 'x'),
                           .stallAfterBytes = 10});
  std::string headers, received;
  int status = -1;
  Bytes body = HttpRequest({.url = server_.Url("/stall"),
                            .responseCookies = &received,
                            .responseHeaders = &headers,
                            .status = &status,
                            .timeoutSeconds = 1});
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(headers, "");
  EXPECT_EQ(received, "");
}

// Each byte well inside the time-out, the whole answer far beyond it: the
// exchange fails at its time-out instead of lasting as long as the peer drips.
TEST_F(HttpRequestTest, DrippingAnswerEndsAtTheTimeOut) {
  server_.Route("/drip", {.body = std::string(60, 'x'), .pieceBytes = 1, .pieceDelayMs = 1000});
  int status = -1;
  const auto start = std::chrono::steady_clock::now();
  Bytes body = HttpRequest({.url = server_.Url("/drip"), .status = &status, .timeoutSeconds = 2});
  EXPECT_LT(SecondsSince(start), 30.0);  // the drip takes 60
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(body.empty());

  // A slow answer that is whole within the time-out is taken.
  server_.Route("/slow", {.body = std::string(8, 'x'), .pieceBytes = 1, .pieceDelayMs = 100});
  // Eight bytes at 100 ms each take about 0.8 s, well inside 30 s.
  body = HttpRequest({.url = server_.Url("/slow"), .status = &status, .timeoutSeconds = 30});
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, std::string(8, 'x'));
}

// INT_MAX seconds exceeds what an int can count in milliseconds, yet such a time-out must still
// let the request wait for and return the answer.
TEST_F(HttpRequestTest, TimeOutTooLongForMillisecondsStillAllowsTheAnswer) {
  server_.Route("/ok", HttpReply::Text(200, "fine"));
  int status = 0;
  Bytes body = HttpRequest({.url = server_.Url("/ok"),
                            .status = &status,
                            .timeoutSeconds = std::numeric_limits<int>::max()});
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "fine");
}

// A body past the limit fails the exchange whether its length was announced
// or it comes in chunks without end in sight; memory stays bounded.
TEST_F(HttpRequestTest, BodyPastTheLimitFailsTheExchange) {
  // 256 KiB, that is 262144 bytes.
  constexpr std::size_t kLimit = 256 * 1024;
  struct Case {
    const char* path;
    std::size_t size;
    bool chunked;
    int status;
  };
  // A body exactly at the limit passes whether its length is announced or it is chunked. One byte
  // over an announced length fails, and a chunked body of four times the limit, sent in 16 KiB
  // pieces, fails too.
  for (const Case c :
       {Case{"/at", kLimit, false, 200}, Case{"/over", kLimit + 1, false, 0},
        Case{"/chunked-at", kLimit, true, 200}, Case{"/chunked-over", 4 * kLimit, true, 0}}) {
    SCOPED_TRACE(c.path);
    server_.Route(c.path, {.body = std::string(c.size, 'b'),
                           .chunked = c.chunked,
                           .pieceBytes = c.chunked ? std::size_t{16 * 1024} : 0});
    int status = -1;
    Bytes body =
        HttpRequest({.url = server_.Url(c.path), .status = &status, .maxBodyBytes = kLimit});
    EXPECT_EQ(status, c.status);
    // A failed exchange returns no partial body.
    EXPECT_EQ(body.size(), c.status == 200 ? c.size : 0u);
  }
}

TEST_F(HttpRequestTest, ObjectKeepsItsTimeOutAndConnection) {
  server_.Route("/hang", HttpReply::Hang());
  // The first call sets the object's time-out to 1 s; later calls pass -1, which leaves the
  // object's setting in force.
  HttpRequestObject object;
  ASSERT_TRUE(object.IsValid());
  int status = 0;
  HttpRequest(
      {.url = server_.Url("/a"), .status = &status, .timeoutSeconds = 1, .requestObject = &object});
  // /a has no route, so 404 shows that an answer came back.
  EXPECT_EQ(status, 404);
  HttpRequest({.url = server_.Url("/b"),
               .status = &status,
               .timeoutSeconds = -1,
               .requestObject = &object});
  // Both answered requests went over the one connection held by the object.
  EXPECT_EQ(server_.ConnectionCount(), 1u);
  const auto start = std::chrono::steady_clock::now();
  HttpRequest({.url = server_.Url("/hang"),
               .status = &status,
               .timeoutSeconds = -1,
               .requestObject = &object});
  EXPECT_EQ(status, 0);
  EXPECT_LT(SecondsSince(start), 15.0);  // the object's 1 s, not a fresh object's 30 s
}

// The TLS server accepts the connection but its certificate is refused, so the exchange ends
// before the server records any HTTP request.
TEST_F(HttpRequestTest, SelfSignedServerIsRefused) {
  TestHttpServer tls(TestHttpServer::Tls::SelfSigned);
  ASSERT_GT(tls.Port(), 0);
  int status = -1;
  Bytes body = HttpRequest({.url = tls.Url("/"), .status = &status, .timeoutSeconds = 5});
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(body.empty());
  EXPECT_GE(tls.ConnectionCount(), 1u);
  EXPECT_EQ(tls.RequestCount(), 0u);
}

// bodyText is converted to UTF-8 on the way out, turning the two-byte code page 936 text into
// three bytes. bodyBytes, when given, takes precedence over bodyText and goes out unchanged, NUL
// included.
TEST_F(HttpRequestTest, TextBodyGoesAsUtf8AndBytesUnchanged) {
  HttpRequest({.url = server_.Url("/t"), .method = kHttpPost, .bodyText = "\xD6\xD0"});
  const std::string bytes("\xD6\xD0\x00\x01", 4);
  HttpRequest(
      {.url = server_.Url("/b"), .method = kHttpPost, .bodyText = "ignored", .bodyBytes = bytes});
  auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, "\xE4\xB8\xAD");
  EXPECT_EQ(seen[1].body, bytes);
}

// Only CRLF separates the caller's header lines. A bare LF or a NUL is dropped, so the text after
// it joins the current value, and in cookies even CRLF is dropped. No line named X-Injected
// reaches the server.
TEST_F(HttpRequestTest, LineBreaksAndNulCannotAddHeaders) {
  std::string cookies = "a=1\r\nX-Injected: cookie";
  const std::string headers = std::string("X-A: 1\nX-Injected: lf\r\nX-B: 2\0X-C", 34);
  HttpRequest(
      {.url = server_.Url("/"), .cookies = &cookies, .headers = headers, .defaultHeaders = false});
  HttpRequestSeen seen = Only();
  EXPECT_FALSE(seen.HasHeader("X-Injected"));
  EXPECT_EQ(seen.Header("X-A"), "1X-Injected: lf");
  EXPECT_EQ(seen.Header("X-B"), "2X-C");
  EXPECT_EQ(seen.Header("Cookie"), "a=1X-Injected: cookie");
}

TEST_F(HttpRequestTest, ProxyCredentialsGoToTheProxyOnly) {
  // The handler answers every path, so this server can stand in as the proxy.
  server_.SetHandler([](const HttpRequestSeen&) { return HttpReply::Text(200, "via proxy"); });
  const std::string proxy = "127.0.0.1:" + std::to_string(server_.Port());
  int status = 0;
  // The far URL is reached only through the proxy, which receives the absolute URL as its request
  // target.
  Bytes body = HttpRequest({.url = "http://127.0.0.1:9/far",
                            .status = &status,
                            .proxy = proxy,
                            .proxyUser = "user",
                            .proxyPassword = "p\xD6\xD0"});
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "via proxy");
  // The second call names the proxy without a user, so it sends no Proxy-Authorization.
  HttpRequest({.url = "http://127.0.0.1:9/far", .proxy = proxy});
  auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "http://127.0.0.1:9/far");
  EXPECT_EQ(seen[0].Header("Proxy-Authorization"), "Basic dXNlcjpw1tA=");
  // The credentials go only in Proxy-Authorization, never in the origin's Authorization header.
  EXPECT_FALSE(seen[0].HasHeader("Authorization"));
  EXPECT_FALSE(seen[1].HasHeader("Proxy-Authorization"));
}

TEST_F(HttpRequestTest, RefusedConnectionGivesEmptyResults) {
  // The server is destroyed at the end of the block, which leaves a port with nothing behind it.
  int port = 0;
  {
    TestHttpServer gone;
    port = gone.Port();
  }
  int status = -1;
  std::string headers = "stale";
  Bytes body = HttpRequest({.url = "http://127.0.0.1:" + std::to_string(port) + "/",
                            .responseHeaders = &headers,
                            .status = &status});
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(headers, "");
}

// An exchange whose host name is still being looked up ends at its own end
// (its time-out, or the end of its thread's waits), not the lookup's, which
// may finish unobserved.
struct UnansweredLookupCase {
  // Also serves as the printed case name and as the instantiated test's suffix.
  const char* name;
  int timeoutSeconds;
  bool endTheWaits;  // 0.3 s after the lookup began
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const UnansweredLookupCase& c, std::ostream* out) {
  *out << c.name;
}

class ExchangeDuringANameLookup : public ::testing::TestWithParam<UnansweredLookupCase> {
 protected:
  // Releases the held lookups whatever the outcome, so none stays blocked into the next case.
  void TearDown() override { testsupport::ReleaseSilentLookups(); }
};

TEST_P(ExchangeDuringANameLookup, EndsAtItsOwnEndNotTheLookups) {
  const UnansweredLookupCase& c = GetParam();
  // Shared so the flag stays alive as long as the hook holds its copy, even if the hook runs after
  // this test body has returned.
  auto began = std::make_shared<std::atomic<bool>>(false);
  testsupport::HoldSilentLookups([began] { *began = true; });
  EndableWaits waits;
  int status = -1;
  Bytes body = "stale";
  double seconds = 0;
  // The exchange runs on its own thread, so this thread can end its waits while the exchange is
  // blocked on the lookup. The Scope ties the waits to that thread.
  std::thread exchange([&] {
    const EndableWaits::Scope scope(waits);
    const auto start = std::chrono::steady_clock::now();
    body = HttpRequest({.url = std::string("http://") + testsupport::kSilentHost + ":8080/",
                        .status = &status,
                        .timeoutSeconds = c.timeoutSeconds});
    seconds = SecondsSince(start);
  });
  // Waits up to 500 × 10 ms = 5 s for the lookup to begin, then 0.3 s more before ending the
  // waits.
  if (c.endTheWaits) {
    for (int i = 0; i < 500 && !*began; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    waits.End();
  }
  exchange.join();

  EXPECT_TRUE(*began);
  // Ending well before a third of the silent lookup's time shows that the exchange did not wait
  // for the lookup to finish.
  EXPECT_LT(seconds, std::chrono::duration<double>(testsupport::kSilentLookup).count() / 3);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(body.empty());
}

// One case ends by its 2 s time-out; the other has a 60 s time-out and is ended by End() instead.
INSTANTIATE_TEST_SUITE_P(NameLookups, ExchangeDuringANameLookup,
                         ::testing::Values(UnansweredLookupCase{"ItsTimeOut", 2, false},
                                           UnansweredLookupCase{"TheEndOfItsThreadsWaits", 60,
                                                                true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace foundation
