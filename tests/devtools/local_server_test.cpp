// The local script server through libcurl and raw sockets on loopback: its protocol
// table, kept-alive and pipelined requests, raw bytes after an upgrade, and the port
// that keeps it off.
#include "devtools/local_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "devtools/core.h"
#include "platform/codepage.h"
#include "tests/support/curl_exchange.h"

namespace devtools {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// Binding port 0 lets the kernel pick an unused loopback port, which getsockname reads back. The
// socket is closed so the server can bind that port. It returns 0 on failure, which SetUp rejects.
std::uint16_t FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// Sends `bytes` on a fresh connection and reads until `expected` bytes came or the
// peer went quiet for five seconds.
std::string RawExchange(std::uint16_t port, const std::string& bytes, size_t expected) {
  // SO_RCVTIMEO makes recv fail after five seconds of silence, which ends the read loop.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
    char buffer[4096];
    // A single recv may go past expected, so the result can be longer than asked for, and the
    // comparison then fails.
    while (received.size() < expected) {
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      received.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  return received;
}

TEST(LocalServer, IdReadsItsLeadingDigits) {
  const std::pair<const char*, int32_t> cases[] = {
      {"12abc", 12}, {" 7", 7}, {"-3", -3}, {"+4x", 4}, {"x1", 0}, {"", 0}, {"0042", 42}};
  // Leading blanks and a sign are accepted, reading stops at the first non-digit, and no digits
  // gives 0; "0042" reads as 42.
  for (const auto& [text, number] : cases) EXPECT_EQ(ParseLocalScriptId(text), number) << text;
}

TEST(LocalServer, PortZeroStartsNothing) {
  // The last argument is the server's port; 0 leaves both the started flag and the handle at 0.
  InitDevToolsCore(-1, 0, 2, 2, 0, 0);
  EXPECT_EQ(gLocalServerStarted.load(), 0);
  EXPECT_EQ(gLocalServerHandle.load(), 0);
  ShutdownDevToolsCore();
}

// Each test gets its own server on a fresh port. TearDown stops it and clears gLocalScripts so
// rows do not carry over to the next test.
class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FreeLoopbackPort();
    ASSERT_NE(port_, 0);
    InitDevToolsCore(-1, 0, 4, 2, 0, port_);
    ASSERT_EQ(gLocalServerStarted.load(), 1);
  }

  void TearDown() override {
    ShutdownDevToolsCore();
    // The program never stops the server; a test does, so that no worker outlives it.
    const HpServerHandle server = gLocalServerHandle.exchange(0);
    if (server > 0) {
      gHttpServer.Stop(server);
      gHttpServer.Destroy(server);
    }
    gHttpServer.DestroyListener();
    gLocalServerStarted = 0;
    Guard guard(gLocalScriptLock);
    gLocalScripts.clear();
  }

  static void AddRow(int32_t id, std::string script) {
    Guard guard(gLocalScriptLock);
    // A new row starts with an empty result.
    gLocalScripts.push_back({id, std::move(script), ""});
  }

  // Returns the first row with that id. "<no row>" tells a removed row apart from one whose result
  // is still empty.
  static std::string ResultOf(int32_t id) {
    Guard guard(gLocalScriptLock);
    for (const auto& row : gLocalScripts) {
      if (row.id == id) return row.result;
    }
    return "<no row>";
  }

  // Every request is a POST to "/" with its body sent even when empty; the cz and id headers
  // choose the operation and the row.
  testsupport::CurlAnswer Ask(testsupport::CurlSession& session, std::vector<std::string> headers,
                              std::string body = "") {
    return session.Exchange({.url = "http://127.0.0.1:" + std::to_string(port_) + "/",
                             .method = "POST",
                             .headers = std::move(headers),
                             .body = std::move(body),
                             .sendBody = true});
  }

  std::uint16_t port_ = 0;
};

// Two rows share id 3. Each tjjb removes and returns the later of them, so the answers come back
// second, then first, then an empty body. The embedded zero byte survives in the fetched script,
// and row 5 is left alone.
TEST_F(LocalServerTest, FetchTakesTheLaterRowWithThatNumberAndRemovesIt) {
  AddRow(3, "first");
  AddRow(5, "other");
  AddRow(3, std::string("sec\0ond", 7));
  testsupport::CurlSession session;
  const std::string expected[] = {std::string("sec\0ond", 7), "first", ""};
  for (const auto& script : expected) {
    auto answer = Ask(session, {"cz: tjjb", "id: 3"});
    ASSERT_EQ(answer.curlCode, 0);
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.Header("Accept"), "text/plain, text/html");
    EXPECT_EQ(answer.body, script);
  }
  Guard guard(gLocalScriptLock);
  ASSERT_EQ(gLocalScripts.size(), 1u);
  EXPECT_EQ(gLocalScripts[0].id, 5);
}

// jbxx stores the body as the row's result, converted from UTF-8 to code page 936 and cut at the
// first zero byte, so "\0tail" is lost; the answer is "shoudao".
TEST_F(LocalServerTest, StoreKeepsTheBodyInCodePage936UpToAZeroByte) {
  AddRow(7, "script seven");
  AddRow(12, "script twelve");
  testsupport::CurlSession session;
  const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // "中文"
  auto answer = Ask(session, {"cz: jbxx", "id: 7"}, utf8 + std::string("\0tail", 5));
  ASSERT_EQ(answer.curlCode, 0);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "shoudao");
  EXPECT_EQ(ResultOf(7), platform::Utf8ToGbk(utf8));

  // The number is the id's leading digits; a number no row has changes nothing.
  EXPECT_EQ(Ask(session, {"cz: jbxx", "id: 12abc"}, "twelve").body, "shoudao");
  EXPECT_EQ(ResultOf(12), "twelve");
  EXPECT_EQ(Ask(session, {"cz: jbxx", "id: 99"}, "lost").body, "shoudao");
  // The stored result does not touch the script: tjjb with "12x" still returns row 12's original
  // text.
  EXPECT_EQ(Ask(session, {"cz: tjjb", "id: 12x"}).body, "script twelve");
}

// Operation names must match exactly and in lower case. A missing or empty cz still gets 200 with
// "CuoWu", and no row changes.
TEST_F(LocalServerTest, OtherOperationsAreAnsweredCuoWu) {
  AddRow(1, "one");
  testsupport::CurlSession session;
  const std::vector<std::string> cases[] = {
      {"cz: TJJB", "id: 1"}, {"id: 1"}, {"cz: jbxxx", "id: 1"}, {"cz:", "id: 1"}};
  for (const auto& headers : cases) {
    auto answer = Ask(session, headers);
    ASSERT_EQ(answer.curlCode, 0);
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.body, "CuoWu");
  }
  EXPECT_EQ(ResultOf(1), "");
}

// All three requests share one kept-alive connection (one new connection in total). The short
// second body must not pick up leftover bytes of the first.
TEST_F(LocalServerTest, KeptAliveRequestsEachSeeTheirOwnBody) {
  AddRow(1, "one");
  AddRow(2, "two");
  testsupport::CurlSession session;
  auto first = Ask(session, {"cz: jbxx", "id: 1"}, "a rather longer first body");
  auto second = Ask(session, {"cz: jbxx", "id: 2"}, "b");
  auto third = Ask(session, {"cz: tjjb", "id: 2"}, "ignored body");
  ASSERT_EQ(first.curlCode, 0);
  ASSERT_EQ(second.curlCode, 0);
  ASSERT_EQ(third.curlCode, 0);
  EXPECT_EQ(first.newConnections + second.newConnections + third.newConnections, 1);
  EXPECT_EQ(ResultOf(1), "a rather longer first body");
  EXPECT_EQ(ResultOf(2), "<no row>");  // fetched and removed by the third request
  EXPECT_EQ(third.body, "two");
}

TEST_F(LocalServerTest, RequestNotKeptAliveIsAnsweredAndReleased) {
  testsupport::CurlSession session;
  // Connection: close asks the server to end the connection once it has answered.
  auto answer = Ask(session, {"cz: none", "Connection: close"});
  ASSERT_EQ(answer.curlCode, 0);
  EXPECT_EQ(answer.body, "CuoWu");
  const HpServerHandle server = gLocalServerHandle.load();
  // Polls for up to 2000 × 5 ms = 10 s for the server's connection count to reach zero.
  for (int i = 0; i < 2000 && gHttpServer.GetConnectionCount(server) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(gHttpServer.GetConnectionCount(server), 0u);
}

TEST_F(LocalServerTest, PipelinedRequestsAreAnsweredInOrderWithTheirOwnBodies) {
  AddRow(4, "four");
  AddRow(6, "six");
  // All three requests go out in one send, so the server must split them by Content-Length. The
  // tjjb on 6 removes row 6, yet the later jbxx on 6 is still answered "shoudao".
  const std::string requests =
      "POST / HTTP/1.1\r\nHost: x\r\ncz: jbxx\r\nid: 4\r\nContent-Length: 9\r\n\r\nfirst one"
      "POST / HTTP/1.1\r\nHost: x\r\ncz: tjjb\r\nid: 6\r\nContent-Length: 3\r\n\r\nxyz"
      "POST / HTTP/1.1\r\nHost: x\r\ncz: jbxx\r\nid: 6\r\nContent-Length: 1\r\n\r\nz";
  // Each answer must be exactly this: the status line, Accept, Content-Length and the body.
  auto answer = [](const std::string& body) {
    return "HTTP/1.1 200 OK\r\nAccept: text/plain, text/html\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string expected = answer("shoudao") + answer("six") + answer("shoudao");
  EXPECT_EQ(RawExchange(port_, requests, expected.size()), expected);
  EXPECT_EQ(ResultOf(4), "first one");
  EXPECT_EQ(ResultOf(6), "<no row>");
}

// After an upgrade to a protocol other than WebSocket, the bytes that follow the request head come
// back unchanged.
TEST_F(LocalServerTest, RawBytesAfterAnUpgradeOtherThanWebSocketAreEchoed) {
  const std::string request =
      "GET / HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: echo-test\r\n\r\n";
  const std::string raw = "raw \x01\x02 bytes";
  EXPECT_EQ(RawExchange(port_, request + raw, raw.size()), raw);
}

// Reads until the peer closes or goes quiet for five seconds.
std::string ReadUntilClosed(int fd) {
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string received;
  char buffer[4096];
  for (;;) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    // Returns on close (0) or on timeout or error (-1); only the elapsed time tells the cases
    // apart.
    if (got <= 0) return received;
    received.append(buffer, static_cast<size_t>(got));
  }
}

int ConnectLoopback(std::uint16_t port) {
  // Returns -1 when socket or connect fails, which is how the out-of-descriptors loop finds its
  // end.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class LocalServerLimitTest : public LocalServerTest {
 protected:
  // The limits must be set before the base SetUp starts the server, and are reset to their
  // defaults only after it is stopped.
  void SetUp() override {
    detail::SetLocalServerLimitsForTesting({.maxBodyBytes = 1000,
                                            .idleMs = 400,
                                            .longestConnectionMs = 120000,
                                            .maxConnections = 128});
    LocalServerTest::SetUp();
  }
  void TearDown() override {
    LocalServerTest::TearDown();
    detail::SetLocalServerLimitsForTesting({});
  }
};

// Nothing of a refused body reaches the pool: the row keeps its empty result.
TEST_F(LocalServerLimitTest, BodyPastTheLimitIsAnswered413AndTheConnectionClosed) {
  // The first request declares 600000000 bytes but sends only 500, so the head alone exceeds the
  // limit. The chunked one sends 0x3e8 = 1000 bytes and then 16 more, so it passes the limit only
  // at its second chunk.
  AddRow(1, "one");
  const std::string head = "POST / HTTP/1.1\r\nHost: x\r\ncz: jbxx\r\nid: 1\r\n";
  const std::string cases[] = {
      head + "Content-Length: 600000000\r\n\r\n" + std::string(500, 'a'),
      head + "Transfer-Encoding: chunked\r\n\r\n3e8\r\n" + std::string(1000, 'a') + "\r\n10\r\n" +
          std::string(16, 'b') + "\r\n0\r\n\r\n",
  };
  for (const auto& request : cases) {
    const int fd = ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    // MSG_NOSIGNAL turns an early close by the server into an error result instead of a SIGPIPE.
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    const std::string answer = ReadUntilClosed(fd);
    close(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 ")) << answer;
  }
  EXPECT_EQ(ResultOf(1), "");
  // A body within the limit is still taken.
  testsupport::CurlSession session;
  // Exactly 1000 bytes is accepted, so the limit includes its own value.
  EXPECT_EQ(Ask(session, {"cz: jbxx", "id: 1"}, std::string(1000, 'c')).body, "shoudao");
  EXPECT_EQ(ResultOf(1), std::string(1000, 'c'));
}

TEST_F(LocalServerLimitTest, IdleConnectionIsDropped) {
  // The client never sends anything; with idleMs 400 the close must come well before the
  // four-second mark checked below.
  const int fd = ConnectLoopback(port_);
  ASSERT_GE(fd, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadUntilClosed(fd), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  close(fd);
}

// Present when UndefinedBehaviorSanitizer checks dynamic types: that check
// opens a pipe of its own and reports false faults while descriptors are out.
extern "C" void __ubsan_handle_dynamic_type_cache_miss(void*, void*, void*) __attribute__((weak));

// With the process out of descriptors, the connection waiting in the backlog
// cannot be accepted; accepting rests instead of burning a core.
TEST_F(LocalServerTest, OutOfDescriptorsTheServerRestsAndRecovers) {
  // The weak symbol's address is non-null only when the sanitizer runtime that defines it is
  // linked in.
  if (&__ubsan_handle_dynamic_type_cache_miss != nullptr) {
    GTEST_SKIP() << "the dynamic type check needs descriptors of its own";
  }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Counts the descriptors open now, so the limit below leaves only a small margin.
  int open = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++open;
  }
  rlimit low = saved;
  // Sixteen descriptors above the current count, so a few client sockets and the server's accepted
  // ones use up the limit.
  low.rlim_cur = static_cast<rlim_t>(open + 16);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> clients;
  // Connects until socket creation fails; EMFILE confirms the descriptor limit stopped the loop
  // rather than some other failure.
  for (int fd; (fd = ConnectLoopback(port_)) >= 0;) clients.push_back(fd);
  ASSERT_EQ(errno, EMFILE);

  // User plus system CPU time for the whole process, in seconds.
  auto cpuSeconds = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double before = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Accept retrying at full speed would take close to a whole second of CPU in this one-second
  // window; under 0.3 s means it rests.
  const double spent = cpuSeconds() - before;

  // Closing the clients and restoring the limit before the checks lets the server accept again;
  // the final request shows it recovered.
  for (int fd : clients) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_LT(spent, 0.3);
  testsupport::CurlSession session;
  EXPECT_EQ(Ask(session, {"cz: none"}).body, "CuoWu");
}

}  // namespace
}  // namespace devtools
