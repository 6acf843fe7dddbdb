// The page WebSocket hook against a real Chromium: a loopback page opens two
// sockets to a loopback WebSocket peer, and what the controller sends, rewrites
// and filters is checked on the peer's side of the wire.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devtools/core.h"
#include "page/page_controller.h"
#include "tests/support/chromium_tab.h"
#include "tests/support/test_http_server.h"
#include "tests/support/ws_peer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// One socket of the page as the peer sees it: the frames it got so far.
class PeerSide {
 public:
  explicit PeerSide(std::shared_ptr<testsupport::WsPeer::Session> session)
      : session_(std::move(session)) {}

  // The next frame the page sent.
  testsupport::WsFrame Next() {
    std::vector<testsupport::WsFrame> frames;
    if (!session_->WaitFrames(seen_ + 1, frames)) {
      ADD_FAILURE() << "no frame " << seen_;
      return {};
    }
    return frames[seen_++];
  }
  std::string NextText() {
    const testsupport::WsFrame frame = Next();
    EXPECT_EQ(frame.opCode, 1);
    return std::string(frame.payload.begin(), frame.payload.end());
  }
  bool SendText(const std::string& text) {
    return session_->Send(testsupport::EncodeWsFrame(true, 1, BytesOf(text)));
  }

 private:
  std::shared_ptr<testsupport::WsPeer::Session> session_;
  std::size_t seen_ = 0;
};

class WebSocketHook : public testsupport::ChromiumTabTest {
 protected:
  void SetUp() override {
    ChromiumTabTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GT(server_.Port(), 0);
    ASSERT_GT(peer_.Port(), 0);
    const std::string base = "ws://127.0.0.1:" + std::to_string(peer_.Port());
    server_.Route("/sockets",
                  {.headers = {{"Content-Type", "text/html; charset=utf-8"}},
                   .body = "<!doctype html><script>window.got = [];"
                           "window.s1 = new WebSocket('" +
                           base +
                           "/one');"
                           "window.s2 = new WebSocket('" +
                           base +
                           "/two');"
                           "s1.onmessage = function (e) { got.push(e.data); };</script>"});
    ASSERT_TRUE(page_.BindToTarget(Port(), TargetId()));
    // A missed upgrade on a loaded machine is retried, as the program would.
    ASSERT_TRUE(page_.EnsureConnected() || page_.EnsureConnected());
  }
  void TearDown() override {
    page_.Release();
    ChromiumTabTest::TearDown();
  }

  void OpenSockets() {
    const std::string reply = page_.SendRawCommand(
        R"({"method":"Page.navigate","params":{"url":")" + server_.Url("/sockets") + "\"}}");
    ASSERT_NE(reply.find("frameId"), std::string::npos) << reply;
    ASSERT_TRUE(Eventually([&] {
      return page_.EvaluateToText("document.readyState+' '+s1.readyState+' '+s2.readyState") ==
             "complete 1 1";
    }));
  }

  // The peer's sides of the sockets of the last page, by path.
  std::map<std::string, PeerSide> PeerSides() {
    std::map<std::string, PeerSide> sides;
    for (std::size_t i = accepted_; i < accepted_ + 2; ++i) {
      auto session = peer_.WaitSession(i);
      testsupport::SeenRequest request;
      if (!session || !session->WaitRequest(request)) {
        ADD_FAILURE() << "socket " << i << " never reached the peer";
        continue;
      }
      sides.emplace(request.target, PeerSide(session));
    }
    accepted_ += 2;
    return sides;
  }

  testsupport::TestHttpServer server_;
  testsupport::WsPeer peer_;
  std::size_t accepted_ = 0;
  page::PageController page_;
};

TEST_F(WebSocketHook, SendsRewritesAndFiltersOnThePagesSockets) {
  ASSERT_TRUE(page_.InstallWebSocketHook());
  ASSERT_TRUE(page_.InstallWebSocketHook());
  OpenSockets();
  std::map<std::string, PeerSide> sides = PeerSides();
  ASSERT_EQ(sides.size(), 2u);
  PeerSide& one = sides.at("/one");

  std::vector<page::HookedSocketInfo> sockets;
  ASSERT_EQ(page_.ListHookedSockets(sockets), 2);
  const std::string base = "ws://127.0.0.1:" + std::to_string(peer_.Port());
  EXPECT_EQ(sockets[0].id, 1);
  EXPECT_EQ(sockets[0].url, base + "/one");
  EXPECT_EQ(sockets[0].readyState, 1);
  EXPECT_EQ(sockets[1].id, 2);
  EXPECT_EQ(sockets[1].url, base + "/two");
  page::HookedSocketInfo info{2, "", 0, ""};
  ASSERT_TRUE(page_.GetHookedSocketInfo(info));
  EXPECT_EQ(info.url, base + "/two");
  EXPECT_EQ(info.binaryType, "blob");
  const page::HookedSocketInfo s1 = sockets[0];

  // Texts arrive exactly as given, in UTF-8.
  const struct {
    std::string text;
    std::string wire;
  } texts[] = {
      {"it's", "it's"},
      {"a\\tb", "a\\tb"},
      {"\xD5\x5C", "\xE8\xAA\xA0"},  // 誠
      {"x\ny", "x\ny"},
  };
  for (const auto& t : texts) {
    ASSERT_TRUE(page_.SendHookedSocketText(t.text, s1));
    EXPECT_EQ(one.NextText(), t.wire);
  }
  EXPECT_FALSE(page_.SendHookedSocketText("x", page::HookedSocketInfo{9, "", 0, ""}));

  ASSERT_TRUE(page_.SendHookedSocketBytes({1, 2, 255}, s1));
  const testsupport::WsFrame binary = one.Next();
  EXPECT_EQ(binary.opCode, 2);
  EXPECT_EQ(binary.payload, (Bytes{1, 2, 255}));

  // Rules rewrite what the page itself sends.
  for (const auto& [kind, wire] : {std::pair{2, "bbnbnb"}, std::pair{1, "bbnana"}}) {
    ASSERT_TRUE(page_.AddSocketRewriteRule("a", "b", 0, kind, false, s1));
    page_.Evaluate("s1.send('banana')");
    EXPECT_EQ(one.NextText(), wire);
    ASSERT_TRUE(page_.RemoveSocketRewriteRule("a", "b", 0, kind, false, s1));
  }
  page_.Evaluate("s1.send('banana')");
  EXPECT_EQ(one.NextText(), "banana");

  // A receive rule changes what the page's handler gets.
  ASSERT_TRUE(page_.AddSocketRewriteRule("x", "y", 0, 1, true, s1));
  ASSERT_TRUE(one.SendText("x1"));
  EXPECT_TRUE(Eventually([&] { return page_.EvaluateToText("got.join()") == "y1"; }))
      << page_.EvaluateToText("got.join()");

  // An outgoing filter, then cleared.
  ASSERT_TRUE(page_.SetSocketFilterFunction("data=data+'!';", false, s1));
  page_.Evaluate("s1.send('f')");
  EXPECT_EQ(one.NextText(), "f!");
  ASSERT_TRUE(page_.SetSocketFilterFunction("", false, s1));
  page_.Evaluate("s1.send('g')");
  EXPECT_EQ(one.NextText(), "g");

  // Uninstalled, the next document is left alone.
  ASSERT_TRUE(page_.UninstallWebSocketHook());
  OpenSockets();
  EXPECT_EQ(page_.ListHookedSockets(sockets), 0);
  EXPECT_TRUE(sockets.empty());
  EXPECT_FALSE(page_.SendHookedSocketText("x", s1));
}

}  // namespace
