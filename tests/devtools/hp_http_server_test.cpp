// HpHttpServer over the real HPSocket4C.so, answering libcurl on loopback: reason
// phrases, kept-alive connections, whole files through SendFileRange, and the HTTPS
// server answering a client that trusts its authority.
#include "devtools/hpsocket/hp_http_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "devtools/hpsocket/hp_http_sync_client.h"
#include "tests/support/curl_exchange.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace devtools {
namespace {

// Codes missing from the server's table, including 0 and 599, give "***". 600 and 449 are present
// in the table.
TEST(HpHttpServer, ReasonPhrasesComeFromTheServersOwnTable) {
  const std::pair<int, const char*> cases[] = {
      {200, "OK"},
      {302, "Move temporarily"},
      {404, "Not Found"},
      {418, "***"},
      {0, "***"},
      {599, "***"},
      {600, "Unparseable Response Headers"},
      {449, "Retry With"},
  };
  for (const auto& [status, phrase] : cases)
    EXPECT_EQ(ServerReasonPhrase(status), phrase) << status;
}

// A started server on 127.0.0.1; each complete request is answered by `respond` on a
// thread of the test's own, as the program answers from its pool.
class HpHttpServerTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, which GetListenAddress then reads back. gCurrent lets
  // the static callbacks reach this fixture, so only one instance can be live at a time.
  void SetUp() override {
    gCurrent = this;
    handle_ = server_.Create(false);
    ASSERT_GT(handle_, 0);
    ASSERT_TRUE(server_.SetOnMessageComplete(&OnMessageComplete));
    ASSERT_TRUE(server_.SetOnBody(&OnBody));
    ASSERT_TRUE(server_.SetOnSend(&OnSend));
    ASSERT_TRUE(server_.Start(handle_, std::string("127.0.0.1"), 0));
    std::string address;
    ASSERT_TRUE(server_.GetListenAddress(handle_, address, port_));
    EXPECT_EQ(address, "127.0.0.1");
    responder_ = std::thread([this] { Respond(); });
  }

  // Stops and joins the responder thread first, so no answer is sent on a server being torn down.
  // It then stops and destroys the server, and then its listener.
  void TearDown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (responder_.joinable()) responder_.join();
    if (handle_ > 0) {
      server_.Stop(handle_);
      server_.Destroy(handle_);
    }
    server_.DestroyListener();
    gCurrent = nullptr;
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Answers with the request's path and body; releases what is not kept alive.
  void EchoAndRelease(HP_CONNID id, const std::string& body) {
    const std::string text = server_.GetUrlField(handle_, id, HUF_PATH) + "|" + body;
    server_.SendResponse(handle_, id, 200, std::nullopt, {{"X-Seen", "1"}},
                         {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    // A kept-alive connection stays open for the next request. Any other connection is released
    // here after its answer.
    if (!server_.IsKeepAlive(handle_, id)) server_.Release(handle_, id);
  }

  // Body pieces gather per connection until OnMessageComplete hands them to the queue.
  static En_HP_HttpParseResult OnBody(HP_Http, HP_CONNID id, const BYTE* data, int length) {
    std::lock_guard lock(gCurrent->mutex_);
    gCurrent->bodies_[id].append(reinterpret_cast<const char*>(data), length);
    return HPR_OK;
  }

  // Moves the gathered body into the queue together with its connection id and erases the map
  // entry, so the next request on a kept-alive connection starts from an empty body.
  static En_HP_HttpParseResult OnMessageComplete(HP_Http sender, HP_CONNID id) {
    // Answers go out from another thread; this connection waits for them.
    gCurrent->server_.PauseReceive(reinterpret_cast<HpServerHandle>(sender), id, true);
    {
      std::lock_guard lock(gCurrent->mutex_);
      gCurrent->queue_.push_back({id, std::move(gCurrent->bodies_[id])});
      gCurrent->bodies_.erase(id);
    }
    gCurrent->changed_.notify_all();
    return HPR_OK;
  }

  static En_HP_HandleResult OnSend(HP_Server, HP_CONNID, const BYTE*, int) {
    // std::exchange clears onFirstSend_ before calling it, so it runs at most once even though
    // OnSend fires for every completed send.
    if (gCurrent->onFirstSend_) std::exchange(gCurrent->onFirstSend_, nullptr)();
    return HR_OK;
  }

  // Handles one queued request at a time and drops the lock while respond_ runs, so callbacks can
  // keep queueing. Receiving on a connection resumes only after its answer has been sent. Once
  // stopping_ is set, requests still queued are left unanswered.
  void Respond() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      auto [id, body] = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      respond_(id, body);
      server_.PauseReceive(handle_, id, false);
      lock.lock();
    }
  }

  // The callbacks get no user pointer, so this static is how they find the running fixture.
  static inline HpHttpServerTest* gCurrent = nullptr;
  HpHttpServer server_;
  HpServerHandle handle_ = 0;
  USHORT port_ = 0;
  // The default answer, which tests replace. Respond calls it without holding mutex_.
  std::function<void(HP_CONNID, const std::string&)> respond_ =
      [this](HP_CONNID id, const std::string& body) { EchoAndRelease(id, body); };
  std::function<void()> onFirstSend_;  // runs once, on the first completed send

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<HP_CONNID, std::string>> queue_;
  std::map<HP_CONNID, std::string> bodies_;
  bool stopping_ = false;
  std::thread responder_;
};

// A reason of nullopt takes the phrase from the table, and a given reason replaces it. The server
// adds Content-Length itself, here 1 for the body "b".
TEST_F(HpHttpServerTest, AnswersCarryTheReasonPhraseOfTheirStatus) {
  struct Case {
    USHORT status;
    std::optional<std::string> reason;
    const char* statusLine;
  };
  const Case cases[] = {
      {200, std::nullopt, "HTTP/1.1 200 OK"},
      {302, std::nullopt, "HTTP/1.1 302 Move temporarily"},
      {418, std::nullopt, "HTTP/1.1 418 ***"},
      {404, std::string("Gone Fishing"), "HTTP/1.1 404 Gone Fishing"},
  };
  testsupport::CurlSession session;
  for (const auto& c : cases) {
    // c is captured by reference and is only used while Exchange runs, within the same pass of the
    // loop.
    respond_ = [&](HP_CONNID id, const std::string&) {
      const std::string body = "b";
      server_.SendResponse(handle_, id, c.status, c.reason, {{"Accept", "text/plain"}},
                           {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    };
    auto answer = session.Exchange({.url = Url("/status")});
    ASSERT_EQ(answer.curlCode, 0) << c.statusLine;
    EXPECT_EQ(answer.statusLine, c.statusLine);
    EXPECT_EQ(answer.body, "b");
    EXPECT_EQ(answer.Header("Accept"), "text/plain");
    EXPECT_EQ(answer.Header("Content-Length"), "1");
  }
}

// Three POSTs on one CurlSession share a single connection. Each answer echoes its own path and
// body, so the empty second body shows that the first body did not carry over.
TEST_F(HpHttpServerTest, KeptAliveConnectionServesEachRequestWithItsOwnBody) {
  testsupport::CurlSession session;
  const std::pair<const char*, const char*> exchanges[] = {
      {"/one", "first body"}, {"/two", ""}, {"/three", "third"}};
  long connections = 0;
  for (const auto& [path, body] : exchanges) {
    auto answer =
        session.Exchange({.url = Url(path), .method = "POST", .body = body, .sendBody = true});
    ASSERT_EQ(answer.curlCode, 0) << path;
    EXPECT_EQ(answer.body, std::string(path) + "|" + body);
    connections += answer.newConnections;
  }
  EXPECT_EQ(connections, 1);

  // A request that is not kept alive is answered and its connection released.
  auto closing = session.Exchange({.url = Url("/last"), .headers = {"Connection: close"}});
  ASSERT_EQ(closing.curlCode, 0);
  EXPECT_EQ(closing.body, "/last|");
  auto after = session.Exchange({.url = Url("/again")});
  ASSERT_EQ(after.curlCode, 0);
  EXPECT_EQ(after.newConnections, 1);
  // The released connection can linger in the count for a moment, so the loop waits up to 10 s
  // (2000 × 5 ms) for the count to fall to the one still open.
  for (int i = 0; i < 2000 && server_.GetConnectionCount(handle_) > 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(server_.GetConnectionCount(handle_), 1u);
}

// A missing file gives 404 and false. The other files give 200 with their exact length and bytes,
// with and without streaming.
TEST_F(HpHttpServerTest, SendFileRangeAnswersWholeFilesAndMissingOnes) {
  testsupport::TempDir dir("qvk-file-range");
  std::string large(4194304, '\0');  // exactly 4 MiB: streamed, not left to the library
  // The byte pattern makes a lost or reordered chunk change the body: i = 1 gives 131 >> 7 = 1, i
  // = 2 gives 262 >> 7 = 2, and the char cast wraps larger values.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131) >> 7);
  ASSERT_TRUE(dir.WriteFile("large.bin", large));
  ASSERT_TRUE(dir.WriteFile("empty.bin", ""));
  ASSERT_TRUE(dir.WriteFile("small.txt", "small file"));

  struct Case {
    const char* name;
    bool stream;
    bool result;
    const char* statusLine;
    std::string body;
  };
  const Case cases[] = {
      {"missing.bin", false, false, "HTTP/1.1 404 Not Found", ""},
      {"empty.bin", true, true, "HTTP/1.1 200 OK", ""},
      {"small.txt", false, true, "HTTP/1.1 200 OK", "small file"},
      {"small.txt", true, true, "HTTP/1.1 200 OK", "small file"},
      {"large.bin", false, true, "HTTP/1.1 200 OK", large},
  };
  testsupport::CurlSession session;
  for (const auto& c : cases) {
    // Stays -1 until respond_ has run on the responder thread; it is atomic because the test
    // thread polls it.
    std::atomic<int> result{-1};
    respond_ = [&](HP_CONNID id, const std::string&) {
      result = server_.SendFileRange(handle_, id, dir.Sub(c.name), 200, std::nullopt,
                                     {{"X-File", c.name}}, c.stream)
                   ? 1
                   : 0;
    };
    auto answer = session.Exchange({.url = Url("/file")});
    ASSERT_EQ(answer.curlCode, 0) << c.name;
    EXPECT_EQ(answer.statusLine, c.statusLine) << c.name;
    EXPECT_EQ(answer.Header("X-File"), c.name);
    EXPECT_EQ(answer.Header("Content-Length"), std::to_string(c.body.size())) << c.name;
    EXPECT_TRUE(answer.body == c.body) << c.name << ": " << answer.body.size() << " bytes";
    // curl can have the whole answer before SendFileRange returns, so the test waits up to 10 s
    // for the result to be set.
    for (int i = 0; i < 2000 && result == -1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(result, c.result ? 1 : 0) << c.name;
  }
}

// The program's names are code page 936; the disk's are UTF-8.
TEST_F(HpHttpServerTest, SendFileRangeOpensCodePage936Names) {
  testsupport::TempDir dir("qvk-file-name");
  ASSERT_TRUE(dir.WriteFile("\xE4\xB8\xAD\xE6\x96\x87.txt", "named in Chinese"));
  testsupport::CurlSession session;
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream);
    // The name is passed in the program's encoding, on both the buffered and the streamed path.
    respond_ = [&](HP_CONNID id, const std::string&) {
      server_.SendFileRange(handle_, id, dir.Sub("\xD6\xD0\xCE\xC4.txt"), 200, std::nullopt, {},
                            stream);
    };
    auto answer = session.Exchange({.url = Url("/file")});
    ASSERT_EQ(answer.curlCode, 0);
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.body, "named in Chinese");
  }
}

// The file is emptied after the header has gone out, so the body falls short of the announced 8
// MiB. SendFileRange must then report false, and the connection must be closed.
TEST_F(HpHttpServerTest, SendFileRangeThatFallsShortFailsAndClosesTheConnection) {
  testsupport::TempDir dir("qvk-file-range");
  const std::string path = dir.Sub("shrinking.bin");
  ASSERT_TRUE(dir.WriteFile("shrinking.bin", std::string(8 * 1024 * 1024, 'x')));
  // Once the head has gone out the file loses its tail: fewer bytes than announced.
  onFirstSend_ = [&] { ASSERT_EQ(truncate(path.c_str(), 0), 0); };
  std::atomic<int> result{-1};
  respond_ = [&](HP_CONNID id, const std::string&) {
    result = server_.SendFileRange(handle_, id, path, 200) ? 1 : 0;
  };
  testsupport::CurlSession session;
  auto answer = session.Exchange({.url = Url("/file")});
  // curl fails because fewer bytes arrive than the header announced.
  EXPECT_NE(answer.curlCode, 0);
  EXPECT_EQ(answer.Header("Content-Length"), std::to_string(8 * 1024 * 1024));
  EXPECT_LT(answer.body.size(), 8u * 1024 * 1024);
  for (int i = 0; i < 2000 && result == -1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(result, 0);
  // The server closes the connection after the short send; the loop waits until it leaves the
  // count.
  for (int i = 0; i < 2000 && server_.GetConnectionCount(handle_) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(server_.GetConnectionCount(handle_), 0u);
}

}  // namespace
}  // namespace devtools

namespace devtools {
namespace {

// A separately constructed wrapper is enough to answer, since the handle comes from the callback's
// sender.
En_HP_HttpParseResult AnswerHello(HP_Http sender, HP_CONNID id) {
  HpHttpServer server;
  const std::string body = "hello over tls";
  server.SendResponse(reinterpret_cast<HpServerHandle>(sender), id, 200, std::nullopt, {},
                      {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  return HPR_OK;
}

// Start fails with SE_SSL_ENV_NOT_READY until a certificate and key are loaded. After that, a
// client that trusts only the test CA file receives the answer over TLS.
TEST(HpHttpsServer, AnswersAClientThatTrustsItsAuthority) {
  testsupport::TestCa ca;
  const testsupport::PemPair pem = ca.Issue({"IP:127.0.0.1"});
  ASSERT_FALSE(pem.certificate.empty());
  testsupport::TempDir dir("qvk-https-server");
  ASSERT_TRUE(dir.WriteFile("ca.pem", ca.CertificatePem()));

  HpHttpServer server;
  const HpServerHandle handle = server.Create(true);
  ASSERT_GT(handle, 0);
  EXPECT_TRUE(server.IsSecure(handle));
  ASSERT_TRUE(server.SetOnMessageComplete(&AnswerHello));
  EXPECT_FALSE(server.Start(handle, std::string("127.0.0.1"), 0));  // no certificate yet
  EXPECT_EQ(server.GetLastError(handle), SE_SSL_ENV_NOT_READY);
  ASSERT_TRUE(server.SetupSSLContextByMemory(handle, SSL_VM_NONE, pem.certificate.c_str(),
                                             pem.privateKey.c_str(), nullptr, nullptr));
  ASSERT_TRUE(server.Start(handle, std::string("127.0.0.1"), 0));
  std::string address;
  USHORT port = 0;
  ASSERT_TRUE(server.GetListenAddress(handle, address, port));

  HpHttpSyncClient client;
  ASSERT_TRUE(client.Init());
  ASSERT_TRUE(
      client.SetupSSLContext(SSL_VM_PEER, nullptr, nullptr, nullptr, dir.Sub("ca.pem").c_str()));
  ASSERT_TRUE(client.Open("GET", "https://127.0.0.1:" + std::to_string(port) + "/"));
  ASSERT_NE(client.Send(), 0);
  EXPECT_EQ(client.GetStatusCode(), 200);
  EXPECT_EQ(client.GetResponseText(false), "hello over tls");
  client.Destroy();

  server.Stop(handle);
  // true matches the Create(true) above.
  server.Destroy(handle, true);
  server.DestroyListener();
}

}  // namespace
}  // namespace devtools
