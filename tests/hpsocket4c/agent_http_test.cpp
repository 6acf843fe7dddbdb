// The HTTP agent's plain HTTP path: requests on the wire, responses parsed into events
// and into what the getters report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/hpsocket4c/agent_harness.h"
#include "tests/support/ws_peer.h"

namespace hpsocket4c_test {
namespace {

using testsupport::SeenRequest;
using testsupport::WsPeer;

// Counts exact matches only, so an event must be spelled as the harness records it, for example
// "chunk 5" with the chunk's size.
size_t CountOf(const ConnectionLog& log, const std::string& event) {
  return static_cast<size_t>(std::count(log.events.begin(), log.events.end(), event));
}

// True once `count` responses have completed or the connection has closed. The close case lets a
// wait end early on a connection that failed, so the test's own checks report the failure instead
// of a 20-second timeout. The id is not used.
bool Completed(HP_CONNID, size_t count, const ConnectionLog& log) {
  return CountOf(log, "message-complete") >= count || log.closeCount > 0;
}

class AgentHttp : public ::testing::Test {
 protected:
  // Answers the harness's request with `raw` and waits for `messages` responses.
  HP_CONNID Exchange(const std::string& raw, size_t messages = 1) {
    // The answer is set before connecting, so the first request the peer sees already gets `raw`
    // back instead of a WebSocket 101. By default that request is the upgrade request OnHandShake
    // sends.
    peer.SetAnswer(WsPeer::Answer::kRaw, raw);
    HP_CONNID id = harness.Connect(peer.Port());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. A timeout is reported, and the id is still returned.
    EXPECT_TRUE(harness.WaitFor(
        id, [&](const ConnectionLog& log) { return Completed(id, messages, log); }));
    return id;
  }

  // Declared before the harness, so members are destroyed in reverse order: the harness and its
  // agent go before the peer they are connected to.
  WsPeer peer;
  AgentHarness harness;
};

TEST_F(AgentHttp, ChunkedResponseWithCookiesGivesEventsAndGetters) {
  // The body comes in chunks of 5 and 6 bytes, then a chunk of size 0, so the joined body is the
  // 11 bytes "hello world".
  HP_CONNID id = Exchange(
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nSet-Cookie: a=1; Path=/\r\n"
      "Set-Cookie: b=two\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  ConnectionLog log = harness.Log(id);
  EXPECT_EQ(log.body, "hello world");
  EXPECT_EQ(CountOf(log, "status 200 OK"), 1u);
  EXPECT_EQ(CountOf(log, "header Set-Cookie: b=two"), 1u);
  EXPECT_EQ(CountOf(log, "chunk 5"), 1u);
  EXPECT_EQ(CountOf(log, "chunk 6"), 1u);
  // Each chunk header must be matched by one chunk-complete event. Adding the "chunk 0" count
  // keeps the check valid whether or not the terminating chunk is reported.
  EXPECT_EQ(CountOf(log, "chunk-complete"),
            CountOf(log, "chunk 5") + CountOf(log, "chunk 6") + CountOf(log, "chunk 0"));
  auto begin = std::find(log.events.begin(), log.events.end(), "begin");
  auto headersDone = std::find(log.events.begin(), log.events.end(), "headers-complete");
  auto done = std::find(log.events.begin(), log.events.end(), "message-complete");
  // Compares positions in the log to check that the three events came in this order.
  EXPECT_TRUE(begin < headersDone && headersDone < done);

  auto& api = harness.api;
  HP_HttpAgent a = harness.agent;
  EXPECT_EQ(api.HP_HttpAgent_GetStatusCode(a, id), 200);
  EXPECT_EQ(api.HP_HttpAgent_GetVersion(a, id), HV_1_1);
  // A HTTP/1.1 response with no Connection header counts as keep-alive.
  EXPECT_TRUE(api.HP_HttpAgent_IsKeepAlive(a, id));
  EXPECT_FALSE(api.HP_HttpAgent_IsUpgrade(a, id));
  EXPECT_STREQ(api.HP_HttpAgent_GetContentType(a, id), "text/plain");
  EXPECT_STREQ(api.HP_HttpAgent_GetTransferEncoding(a, id), "chunked");
  // A header the response lacks gives a null pointer, not an empty string.
  EXPECT_EQ(api.HP_HttpAgent_GetContentEncoding(a, id), nullptr);

  LPCSTR values[4];
  DWORD count = 0;
  // With no array the call only reports the size: it returns false and sets count to the 2
  // Set-Cookie values. The lower-case name also shows that lookup ignores case.
  EXPECT_FALSE(api.HP_HttpAgent_GetHeaders(a, id, "set-cookie", nullptr, &count));
  EXPECT_EQ(count, 2u);
  ASSERT_TRUE(api.HP_HttpAgent_GetHeaders(a, id, "set-cookie", values, &count));
  EXPECT_STREQ(values[0], "a=1; Path=/");
  EXPECT_STREQ(values[1], "b=two");
  // count goes in as the array's capacity and comes back as the number found, which is 0 for a
  // header that is absent.
  count = 4;
  EXPECT_FALSE(api.HP_HttpAgent_GetHeaders(a, id, "X-None", values, &count));
  EXPECT_EQ(count, 0u);

  LPCSTR value = nullptr;
  ASSERT_TRUE(api.HP_HttpAgent_GetCookie(a, id, "a", &value));
  EXPECT_STREQ(value, "1");
  EXPECT_FALSE(api.HP_HttpAgent_GetCookie(a, id, "c", &value));
  HP_TCookie cookies[2];
  count = 2;
  // Cookies come back in the order of their Set-Cookie lines, so "b" is second.
  ASSERT_TRUE(api.HP_HttpAgent_GetAllCookies(a, id, cookies, &count));
  EXPECT_STREQ(cookies[1].name, "b");
  EXPECT_STREQ(cookies[1].value, "two");

  LPCSTR names[8];
  count = 8;
  ASSERT_TRUE(api.HP_HttpAgent_GetAllHeaderNames(a, id, names, &count));
  EXPECT_EQ(count, 3u);  // Set-Cookie listed once
  HP_THeader headers[8];
  count = 8;
  ASSERT_TRUE(api.HP_HttpAgent_GetAllHeaders(a, id, headers, &count));
  // Four entries, because each Set-Cookie line is listed separately: Content-Type, two Set-Cookie,
  // then Transfer-Encoding, in arrival order.
  EXPECT_EQ(count, 4u);
  EXPECT_STREQ(headers[0].name, "Content-Type");
}

// The agent frees a closed connection on its own threads; texts a getter
// handed out before stay readable for the thread that asked.
TEST_F(AgentHttp, GetterTextsOutliveTheClosedConnection) {
  const std::string longValue(300, 'v');
  HP_CONNID id = Exchange(
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nSet-Cookie: a=1; Path=/\r\n"
      "X-Long: " +
      longValue + "\r\nContent-Length: 0\r\n\r\n");
  auto& api = harness.api;
  HP_HttpAgent a = harness.agent;
  // These pointers are taken while the connection is open and are read only after the agent has
  // dropped it.
  const LPCSTR type = api.HP_HttpAgent_GetContentType(a, id);
  LPCSTR cookie = nullptr;
  ASSERT_TRUE(api.HP_HttpAgent_GetCookie(a, id, "a", &cookie));
  HP_THeader headers[8];
  DWORD count = 8;
  ASSERT_TRUE(api.HP_HttpAgent_GetAllHeaders(a, id, headers, &count));
  ASSERT_EQ(count, 4u);

  ASSERT_TRUE(api.HP_Agent_Disconnect(a, id, TRUE));
  ASSERT_TRUE(harness.WaitClosed(id));
  // Waits for the connection count to reach 0 as well as for OnClose, so the connection is gone
  // from the agent before the texts are read.
  ASSERT_TRUE(harness.WaitConnectionCount(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last handlers let go

  EXPECT_STREQ(type, "text/plain");
  EXPECT_STREQ(cookie, "1");
  // Index 2 follows arrival order: Content-Type, Set-Cookie, X-Long, Content-Length.
  EXPECT_STREQ(headers[2].name, "X-Long");
  EXPECT_EQ(std::string(headers[2].value), longValue);
}

TEST_F(AgentHttp, TwoResponsesInOneReadAreTwoMessages) {
  // Both responses go out in one write. The 204 has no body, so the parser must find the second
  // status line right after its blank line.
  HP_CONNID id = Exchange(
      "HTTP/1.1 204 No Content\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody",
      2);
  ConnectionLog log = harness.Log(id);
  EXPECT_EQ(CountOf(log, "message-complete"), 2u) << ::testing::PrintToString(log.events);
  EXPECT_EQ(CountOf(log, "begin"), 2u);
  EXPECT_EQ(log.body, "body");
  // The getters report the last parsed response, the 200 with its 4-byte body, not the 204.
  EXPECT_EQ(harness.api.HP_HttpAgent_GetStatusCode(harness.agent, id), 200);
  EXPECT_EQ(harness.api.HP_HttpAgent_GetContentLength(harness.agent, id), 4u);
}

TEST_F(AgentHttp, BodyUntilCloseCompletesWhenThePeerCloses) {
  // HTTP/1.0 with neither Content-Length nor chunked encoding: the body runs until the connection
  // closes, so the message can only complete when the peer closes.
  peer.SetAnswer(WsPeer::Answer::kRaw, "HTTP/1.0 200 OK\r\n\r\nto the end");
  HP_CONNID id = harness.Connect(peer.Port());
  auto session = peer.WaitSession(0);
  ASSERT_TRUE(session);
  SeenRequest request;
  ASSERT_TRUE(session->WaitRequest(request));
  // Waiting for body bytes first makes sure the response was read before the close, so both the
  // body and the completion come from this exchange.
  ASSERT_TRUE(harness.WaitFor(id, [](const ConnectionLog& log) { return !log.body.empty(); }));
  session->Close();
  ASSERT_TRUE(harness.WaitClosed(id));
  ConnectionLog log = harness.Log(id);
  EXPECT_EQ(log.body, "to the end");
  EXPECT_EQ(CountOf(log, "message-complete"), 1u);
  // Completing the message on close still leaves exactly one OnClose.
  EXPECT_EQ(log.closeCount, 1);
}

TEST_F(AgentHttp, MalformedResponseIsAParseErrorAndCloses) {
  // "abc" is not a numeric status code. Exchange's wait ends on the close through Completed.
  HP_CONNID id = Exchange("HTTP/1.1 abc nonsense\r\n\r\n");
  ASSERT_TRUE(harness.WaitClosed(id));
  ConnectionLog log = harness.Log(id);
  EXPECT_EQ(CountOf(log, "parse-error"), 1u);
  EXPECT_EQ(log.closeCount, 1);
}

TEST_F(AgentHttp, RequestsCarryBodyHostAndLengthAndRefuseLineBreaks) {
  // No upgrade request goes out, so the connection stays plain HTTP and the peer's first request
  // is whatever the test sends.
  harness.upgradeOnHandShake = false;
  HP_CONNID id = harness.Connect(peer.Port());
  // Three events (prepare, connect, handshake) mean the connection is ready for requests.
  ASSERT_TRUE(harness.WaitFor(id, [](const ConnectionLog& log) { return log.events.size() >= 3; }));
  auto& api = harness.api;
  const HP_THeader injected[] = {{"X-Test", "a\r\nX-Evil: 1"}};
  // A CR LF inside a header value or a path would start a new header line, so both sends are
  // refused. The empty X-Evil below shows that nothing of them reached the peer.
  EXPECT_FALSE(api.HP_HttpAgent_SendGet(harness.agent, id, "/", injected, 1));
  EXPECT_FALSE(
      api.HP_HttpAgent_SendGet(harness.agent, id, "/ HTTP/1.1\r\nX-Evil: 1\r\n", nullptr, 0));
  const HP_THeader headers[] = {{"X-Test", "yes"}};
  const BYTE body[] = {'a', 'b', 'c'};
  ASSERT_TRUE(api.HP_HttpAgent_SendPost(harness.agent, id, "/submit?x=1", headers, 1, body, 3));
  auto session = peer.WaitSession(0);
  ASSERT_TRUE(session);
  SeenRequest request;
  ASSERT_TRUE(session->WaitRequest(request));
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/submit?x=1");
  EXPECT_EQ(request.Header("X-Test"), "yes");
  EXPECT_EQ(request.Header("X-Evil"), "");
  EXPECT_EQ(request.Header("Content-Length"), "3");
  // The agent adds Host itself, from the connection's host and port.
  EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(peer.Port()));
  EXPECT_EQ(request.body, "abc");
}

TEST_F(AgentHttp, ResponseToHeadHasNoBodyWhateverItsLength) {
  harness.upgradeOnHandShake = false;
  // Content-Length says 100, but no body bytes follow, as is right for a HEAD response.
  peer.SetAnswer(WsPeer::Answer::kRaw, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitFor(id, [](const ConnectionLog& log) { return log.events.size() >= 3; }));
  ASSERT_TRUE(harness.api.HP_HttpAgent_SendHead(harness.agent, id, "/", nullptr, 0));
  ASSERT_TRUE(harness.WaitFor(id, [&](const ConnectionLog& log) { return Completed(id, 1, log); }));
  // No close means the message completed on its own, not through Completed's close case while
  // waiting for 100 body bytes.
  EXPECT_EQ(harness.Log(id).closeCount, 0);
  // The length is still reported as the response gave it.
  EXPECT_EQ(harness.api.HP_HttpAgent_GetContentLength(harness.agent, id), 100u);
}

TEST_F(AgentHttp, RawModeUntilStartHttp) {
  // Set before Connect, so the new connection starts without HTTP parsing.
  harness.api.HP_HttpAgent_SetHttpAutoStart(harness.agent, FALSE);
  harness.upgradeOnHandShake = false;
  peer.SetAnswer(WsPeer::Answer::kRaw, "raw bytes");
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitFor(id, [](const ConnectionLog& log) { return log.events.size() >= 3; }));
  const char request[] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  // sizeof counts the terminating NUL, hence the minus one.
  ASSERT_TRUE(harness.api.HP_Agent_Send(harness.agent, id, reinterpret_cast<const BYTE*>(request),
                                        static_cast<int>(sizeof request - 1)));
  // The reply is not HTTP; the test expects it unparsed and whole in log.body.
  ASSERT_TRUE(
      harness.WaitFor(id, [](const ConnectionLog& log) { return log.body == "raw bytes"; }));
  EXPECT_TRUE(harness.api.HP_HttpAgent_StartHttp(harness.agent, id));
  // An id with no connection behind it makes StartHttp fail.
  EXPECT_FALSE(harness.api.HP_HttpAgent_StartHttp(harness.agent, id + 1000));
}

}  // namespace
}  // namespace hpsocket4c_test
