// A stand-in for a browser's debugging port, on 127.0.0.1 and a free port:
// the HTTP endpoints ("/json/list", "/json/version", "/json/close/<id>",
// "/json/new") and one WebSocket per "/devtools/page/<id>" upgrade (several
// per page, reconnects included). Every HTTP request and every WebSocket
// message is recorded; commands are answered from a script keyed by method,
// {"result":{}} when nothing is scripted.
//
//   testsupport::FakeDevToolsPeer peer;
//   peer.AddPage("AB12");
//   peer.Script("Runtime.enable", testsupport::PeerAnswer::None(), 1);
//   peer.Script("Page.enable", testsupport::PeerAnswer::Result().Then(
//       R"({"method":"Runtime.executionContextCreated","params":{...},"sessionId":"S1"})"));
//   controller.BindToWebSocketUrl(peer.PageUrl("AB12"));
//   ... controller.EnsureConnected() ...
//   EXPECT_EQ(peer.Methods("AB12"), (std::vector<std::string>{"Page.enable", ...}));
//
// Answers carry the command's "sessionId" as Chromium's do. Nothing here
// checks what a test expects; the accessors hand out copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// How the peer answers one command.
struct PeerAnswer {
  enum class Kind { kResult, kError, kNone };
  Kind kind = Kind::kResult;
  std::string body = "{}";          // the "result" or "error" value as JSON text
  std::vector<std::string> events;  // whole messages sent after the answer (or after silence)

  static PeerAnswer Result(std::string json = "{}");
  static PeerAnswer Error(std::string json = R"({"code":-32000,"message":"scripted error"})");
  static PeerAnswer None();
  // Adds a message to send once the answer is out.
  PeerAnswer& Then(std::string message);
};

// One WebSocket message as the peer received it.
struct PeerMessage {
  std::string targetId;
  std::size_t socket = 0;  // index into Sockets()
  std::string raw;         // the payload, byte for byte
  int64_t id = -1;         // -1 when the message has no integral "id"
  std::string method;
  std::string sessionId;
  std::string withoutId;  // the message written again without "id" (compact, UTF-8)
};

// One "/devtools/page/<id>" connection, in the order they came.
struct PeerSocket {
  std::string targetId;
  bool upgraded = false;  // false while the upgrade is withheld
  bool closed = false;
};

struct PeerHttpRequest {
  std::string method;
  std::string target;  // path and query
};

class FakeDevToolsPeer {
 public:
  static constexpr int kAlways = -1;

  FakeDevToolsPeer();
  ~FakeDevToolsPeer();
  FakeDevToolsPeer(const FakeDevToolsPeer&) = delete;
  FakeDevToolsPeer& operator=(const FakeDevToolsPeer&) = delete;

  std::uint16_t Port() const;
  // "ws://127.0.0.1:<port>/devtools/page/<id>", as "/json/list" names it.
  std::string PageUrl(std::string_view targetId) const;

  // --- HTTP endpoints
  // A page target listed by "/json/list", after those added before.
  void AddPage(std::string targetId, std::string url = "about:blank", std::string title = {},
               std::string type = "page");
  void RemovePage(std::string_view targetId);
  std::vector<std::string> PageIds() const;
  // The "Browser" text of "/json/version" (default "Chrome/120.0.6099.71").
  void SetBrowserVersion(std::string browser);
  // A fixed answer for an exact path (query ignored); it replaces the built-in
  // endpoint of that path, whose effects (closing, opening) then do not happen.
  void RouteHttp(std::string path, int status, std::string body);
  std::vector<PeerHttpRequest> HttpRequests() const;
  // The paths (without query) of the requests, in order.
  std::vector<std::string> HttpPaths() const;
  void ClearHttpRequests();

  // --- WebSocket answers
  // Answers `method` with `answer` the next `times` times (kAlways: every
  // time); scripts of the same method are used in the order they were given.
  void Script(std::string method, PeerAnswer answer, int times = kAlways);
  // Asked first for every message; nullopt leaves the message to the script.
  void SetResponder(std::function<std::optional<PeerAnswer>(const PeerMessage&)> responder);
  // Upgrade requests from now on are read and recorded but not answered.
  void WithholdUpgrade(bool withhold);
  // Stops withholding and answers the upgrades withheld on sockets still open.
  void GrantWithheldUpgrades();

  // --- Acting on open sockets (the newest open one of the page)
  bool Emit(std::string_view targetId, std::string_view message);
  // Closes the socket from the peer's side, as a crashed or closed page would;
  // also one whose upgrade is withheld.
  bool Drop(std::string_view targetId);

  // --- What arrived; an empty target id means every page
  std::vector<PeerMessage> Messages(std::string_view targetId = {}) const;
  std::vector<std::string> WithoutIds(std::string_view targetId = {}) const;
  std::vector<std::string> Methods(std::string_view targetId = {}) const;
  bool WaitMessages(std::size_t count, std::string_view targetId = {}, int timeoutMs = 5000) const;
  void ClearMessages();
  std::vector<PeerSocket> Sockets() const;
  bool WaitSockets(std::size_t count, int timeoutMs = 5000) const;
  bool WaitSocketClosed(std::size_t socket, int timeoutMs = 5000) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace testsupport
