#include "tests/support/fake_devtools_peer.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/json/json_document.h"
#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"
#include "tests/support/ws_peer.h"

namespace testsupport {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// A target under this prefix is a WebSocket upgrade request, and the rest of the path is taken as
// the target id.
constexpr std::string_view kPagePrefix = "/devtools/page/";

struct ListedPage {
  std::string id, url, title, type;
};

// A canned answer for one method. remaining counts the uses left: a positive count drops by one
// per match, zero disables the entry, and below zero it never runs out.
struct ScriptEntry {
  std::string method;
  PeerAnswer answer;
  int remaining = FakeDevToolsPeer::kAlways;
};

struct HttpRoute {
  int status = 200;
  std::string body;
};

// One accepted connection; after an upgrade it is a page socket.
struct Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  // Serializes writes from the serving thread, from Emit on the test thread and from
  // GrantWithheldUpgrades, so frames never interleave on the wire.
  std::mutex writeMutex;
  std::size_t socketIndex = SIZE_MAX;  // set once it asked for a page upgrade
  std::string upgradeAnswer;           // the 101 answer of its upgrade request
  std::atomic<bool> upgraded{false};   // frames are read once the answer went out

  bool Write(std::string_view bytes) {
    std::lock_guard lock(writeMutex);
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  }
  bool WriteText(std::string_view payload) {
    const std::vector<std::uint8_t> frame =
        EncodeWsFrame(true, 1, std::vector<std::uint8_t>(payload.begin(), payload.end()));
    return Write(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
  }
  // Shutting down both directions makes the serving thread's blocked read fail, which ends its
  // loop.
  void Shut() {
    boost::system::error_code ec;
    socket.shutdown(tcp::socket::shutdown_both, ec);
  }
};

// Text that is not a JSON object yields a message with only raw set. Otherwise withoutId is the
// object's text with id erased, so tests can compare messages without depending on the ids the
// client chose.
PeerMessage ReadMessage(std::string raw) {
  PeerMessage message;
  foundation::JsonDocument document;
  if (document.Parse(raw, true) && document.IsObject()) {
    const foundation::JsonValue id = document.FindMember("id");
    // An id that is not an integer leaves message.id at its default.
    if (id.IsInt64()) message.id = id.GetInt64();
    message.method = document.FindMember("method").GetString(true);
    message.sessionId = document.FindMember("sessionId").GetString(true);
    document.EraseMember("id");
    message.withoutId = document.ToText(true);
  }
  message.raw = std::move(raw);
  return message;
}

// Compact JSON of one object of text members, in the order given.
std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members) {
  foundation::JsonStringBuffer buffer;
  buffer.Create();
  foundation::JsonWriter writer;
  writer.Create(buffer);
  writer.StartObject();
  for (const auto& [name, value] : members) {
    writer.Key(name, true);
    writer.String(value, true);
  }
  writer.EndObject();
  return buffer.GetString(true);
}

}  // namespace

PeerAnswer PeerAnswer::Result(std::string json) {
  return PeerAnswer{Kind::kResult, std::move(json), {}};
}
PeerAnswer PeerAnswer::Error(std::string json) {
  return PeerAnswer{Kind::kError, std::move(json), {}};
}
PeerAnswer PeerAnswer::None() {
  return PeerAnswer{Kind::kNone, {}, {}};
}
PeerAnswer& PeerAnswer::Then(std::string message) {
  events.push_back(std::move(message));
  return *this;
}

struct FakeDevToolsPeer::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::thread acceptThread;
  std::atomic<bool> stopping{false};

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::shared_ptr<Connection>> connections;
  std::vector<std::thread> threads;
  std::vector<ListedPage> pages;
  int newPages = 0;
  std::string browser = "Chrome/120.0.6099.71";
  std::map<std::string, HttpRoute> routes;
  std::vector<PeerHttpRequest> httpRequests;
  std::vector<ScriptEntry> script;
  std::function<std::optional<PeerAnswer>(const PeerMessage&)> responder;
  bool withholdUpgrade = false;
  std::vector<PeerSocket> sockets;
  std::vector<std::shared_ptr<Connection>> socketConnections;  // by socket index
  std::vector<PeerMessage> messages;

  std::string PageUrl(std::string_view targetId) const {
    return "ws://127.0.0.1:" + std::to_string(port) + std::string(kPagePrefix) +
           std::string(targetId);
  }

  // Caller holds `mutex`.
  std::string PageEntry(const ListedPage& page) const {
    return JsonObject(
        {{"description", ""},
         {"devtoolsFrontendUrl", "/devtools/inspector.html?ws=127.0.0.1:" + std::to_string(port) +
                                     "/devtools/page/" + page.id},
         {"id", page.id},
         {"title", page.title},
         {"type", page.type},
         {"url", page.url},
         {"webSocketDebuggerUrl", PageUrl(page.id)}});
  }

  // A route set by RouteHttp wins over every built-in path and is matched on the path without its
  // query; for example, RouteHttp("/json/version", 500, "") makes that request fail.
  HttpRoute AnswerHttp(const std::string& target) {
    const std::string path = target.substr(0, target.find('?'));
    std::lock_guard lock(mutex);
    if (auto route = routes.find(path); route != routes.end()) return route->second;
    if (path == "/json/list" || path == "/json") {
      std::string body = "[";
      for (const ListedPage& page : pages) {
        // A comma goes before every entry but the first, since body is longer than "[" only after
        // one entry; no pages give "[]".
        if (body.size() > 1) body += ",";
        body += PageEntry(page);
      }
      return {200, body + "]"};
    }
    if (path == "/json/version") {
      return {200, JsonObject({{"Browser", browser},
                               {"Protocol-Version", "1.3"},
                               {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) " + browser},
                               {"V8-Version", "12.0.267.8"},
                               {"WebKit-Version", "537.36"},
                               {"webSocketDebuggerUrl", "ws://127.0.0.1:" + std::to_string(port) +
                                                            "/devtools/browser/fake"}})};
    }
    // Only the first page with that id is erased, so an id added twice by AddPage stays listed
    // once more.
    if (path.starts_with("/json/close/")) {
      const std::string id = path.substr(std::string_view("/json/close/").size());
      const auto it = std::find_if(pages.begin(), pages.end(),
                                   [&](const ListedPage& page) { return page.id == id; });
      if (it == pages.end()) return {404, "No such target id: " + id};
      pages.erase(it);
      return {200, "Target is closing"};
    }
    if (path == "/json/new") {
      const size_t query = target.find('?');
      // The query becomes the new page's url as given: "/json/new?about:blank" adds page NEW1 with
      // url about:blank and the next call adds NEW2. Without a query the url is about:blank.
      pages.push_back({"NEW" + std::to_string(++newPages),
                       query == std::string::npos ? "about:blank" : target.substr(query + 1), "",
                       "page"});
      return {200, PageEntry(pages.back())};
    }
    return {404, "Unknown path"};
  }

  // The responder is copied under the lock and called outside it, so it may call back into the
  // peer (Script, Emit) without deadlock. A nullopt from it falls through to the script.
  PeerAnswer AnswerFor(const PeerMessage& message) {
    std::function<std::optional<PeerAnswer>(const PeerMessage&)> ask;
    {
      std::lock_guard lock(mutex);
      ask = responder;
    }
    if (ask) {
      if (std::optional<PeerAnswer> answer = ask(message)) return *answer;
    }
    std::lock_guard lock(mutex);
    // Entries are tried in the order added, so an earlier entry shadows later ones for its method
    // until its count runs out. With Script("A", x, 2) then Script("A", y, -1), the first two A
    // messages get x and every later one gets y.
    for (ScriptEntry& entry : script) {
      if (entry.method != message.method || entry.remaining == 0) continue;
      if (entry.remaining > 0) --entry.remaining;
      return entry.answer;
    }
    // With no match, the client still gets a reply from PeerAnswer::Result() with its default
    // body.
    return PeerAnswer::Result();
  }

  void Record(PeerMessage message) {
    std::lock_guard lock(mutex);
    messages.push_back(std::move(message));
    changed.notify_all();
  }

  void MarkClosed(std::size_t socketIndex) {
    std::lock_guard lock(mutex);
    sockets[socketIndex].closed = true;
    changed.notify_all();
  }

  // Reads HTTP requests one after another on the same connection while the client keeps it alive.
  // Each request is recorded before it is answered, including the upgrade request of a page
  // socket.
  void Serve(std::shared_ptr<Connection> connection) {
    // The buffer lives across requests because a read can take bytes past the current request, and
    // ServePage gets it for the same reason.
    boost::beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> request;
      boost::system::error_code ec;
      http::read(connection->socket, buffer, request, ec);
      if (ec) return;
      const std::string target(request.target());
      {
        std::lock_guard lock(mutex);
        httpRequests.push_back({std::string(request.method_string()), target});
        changed.notify_all();
      }
      if (target.starts_with(kPagePrefix)) {
        // A page socket never goes back to HTTP, so Serve returns once ServePage is done.
        ServePage(connection, request, target.substr(kPagePrefix.size()), buffer);
        return;
      }
      const HttpRoute route = AnswerHttp(target);
      http::response<http::string_body> response{static_cast<http::status>(route.status),
                                                 request.version()};
      // Every answer is labelled JSON, including a 404 text body.
      response.set(http::field::content_type, "application/json; charset=UTF-8");
      response.keep_alive(request.keep_alive());
      response.body() = route.body;
      response.prepare_payload();
      {
        std::lock_guard lock(connection->writeMutex);
        http::write(connection->socket, response, ec);
      }
      if (ec || !request.keep_alive()) {
        connection->Shut();
        return;
      }
    }
  }

  // Registers the socket, whose index is its position in sockets, and answers frames until a read
  // fails. It then marks the socket closed, which wakes WaitSocketClosed.
  void ServePage(const std::shared_ptr<Connection>& connection,
                 const http::request<http::string_body>& request, const std::string& targetId,
                 boost::beast::flat_buffer& buffer) {
    bool withhold = false;
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex);
      connection->upgradeAnswer =
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Accept: " +
          WsAcceptFor(std::string(request["Sec-WebSocket-Key"])) + "\r\n\r\n";
      withhold = withholdUpgrade;
      index = sockets.size();
      sockets.push_back({targetId, !withhold, false});
      socketConnections.push_back(connection);
      connection->socketIndex = index;
      changed.notify_all();
    }
    // Bytes the HTTP read took beyond the upgrade request are already frames, so they seed pending
    // instead of being lost.
    std::vector<std::uint8_t> pending(
        static_cast<const std::uint8_t*>(buffer.data().data()),
        static_cast<const std::uint8_t*>(buffer.data().data()) + buffer.size());
    if (!withhold) GrantUpgrade(*connection);
    std::uint8_t chunk[65536];
    for (;;) {
      WsFrame frame;
      // While the upgrade is withheld nothing is decoded. Bytes pile up in pending and are decoded
      // after the grant, once read_some returns again.
      while (connection->upgraded && DecodeWsFrame(pending, frame)) {
        // A close frame (opcode 8) shuts the socket, so the next read fails and the loop ends;
        // other non-text frames are skipped.
        if (frame.opCode == 8) {
          connection->Shut();
          break;
        }
        if (frame.opCode != 1) continue;
        Answer(*connection, targetId, index,
               std::string(frame.payload.begin(), frame.payload.end()));
      }
      boost::system::error_code ec;
      const std::size_t n = connection->socket.read_some(asio::buffer(chunk), ec);
      if (ec) break;
      pending.insert(pending.end(), chunk, chunk + n);
    }
    MarkClosed(index);
  }

  // The flag first: the client sends its first frame only once it has the answer.
  static void GrantUpgrade(Connection& connection) {
    // If the flag were set after the write, a first frame could arrive, go undecoded into pending,
    // and be left there while the read blocks again.
    connection.upgraded = true;
    connection.Write(connection.upgradeAnswer);
  }

  // Builds the reply as text: id 5 with Result("{}") gives {"id":5,"result":{}}. With sessionId S,
  // ,"sessionId":"S" is added before the closing brace. The body is inserted as raw JSON text.
  void Answer(Connection& connection, const std::string& targetId, std::size_t index,
              std::string payload) {
    PeerMessage message = ReadMessage(std::move(payload));
    message.targetId = targetId;
    message.socket = index;
    const PeerAnswer answer = AnswerFor(message);
    const int64_t id = message.id;
    const std::string sessionId = message.sessionId;
    // The message is recorded before the reply is written, so a test woken by WaitMessages may run
    // before the client has the reply.
    Record(std::move(message));
    // Only a message with a non-negative id gets a reply. Events added with Then go out after it
    // either way, in the order added.
    if (answer.kind != PeerAnswer::Kind::kNone && id >= 0) {
      std::string reply = "{\"id\":" + std::to_string(id) + "," +
                          (answer.kind == PeerAnswer::Kind::kError ? "\"error\":" : "\"result\":") +
                          answer.body;
      if (!sessionId.empty()) reply += ",\"sessionId\":\"" + sessionId + "\"";
      connection.WriteText(reply + "}");
    }
    for (const std::string& event : answer.events) connection.WriteText(event);
  }

  // The newest open socket of the page; null when it has none.
  // The newest open socket of the page; with `upgradedOnly`, of those upgraded.
  std::shared_ptr<Connection> OpenSocketOf(std::string_view targetId, bool upgradedOnly = true) {
    std::lock_guard lock(mutex);
    // Scans from the newest socket down, so with two sockets for one page the later one is chosen.
    for (std::size_t i = sockets.size(); i-- > 0;) {
      if (sockets[i].targetId == targetId && (sockets[i].upgraded || !upgradedOnly) &&
          !sockets[i].closed)
        return socketConnections[i];
    }
    return nullptr;
  }

  // Waits on the condition variable that every recording method notifies. At the deadline it
  // returns the predicate's own value, so a condition met just in time still counts.
  template <typename Predicate>
  bool WaitFor(int timeoutMs, Predicate predicate) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), predicate);
  }
};

// Binding to port 0 lets the system pick a free port, which is read back into port before the
// accept thread starts.
FakeDevToolsPeer::FakeDevToolsPeer() : state_(std::make_shared<State>()) {
  State& state = *state_;
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state.acceptor.open(endpoint.protocol());
  state.acceptor.set_option(tcp::acceptor::reuse_address(true));
  state.acceptor.bind(endpoint);
  state.acceptor.listen();
  state.port = state.acceptor.local_endpoint().port();
  // The thread holds a raw State pointer, and the destructor joins it and every serving thread
  // before state_ can be released.
  state.acceptThread = std::thread([raw = state_.get()] {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket socket(raw->io);
      raw->acceptor.accept(socket, ec);
      // stopping is checked after accept, so the destructor's poke connection ends the loop
      // instead of being served.
      if (ec || raw->stopping) return;
      auto connection = std::make_shared<Connection>(std::move(socket));
      std::lock_guard lock(raw->mutex);
      raw->connections.push_back(connection);
      // Each connection gets its own thread running Serve, kept in threads for the destructor to
      // join.
      raw->threads.emplace_back(&State::Serve, raw, connection);
    }
  });
}

FakeDevToolsPeer::~FakeDevToolsPeer() {
  State& state = *state_;
  state.stopping = true;
  boost::system::error_code ec;
  {
    // Closing a listening socket does not wake a blocked accept(); a connection does.
    tcp::socket poke(state.io);
    poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), state.port), ec);
  }
  state.acceptThread.join();
  state.acceptor.close(ec);
  // Shutting every connection makes their blocked reads fail. The threads are swapped out and
  // joined without the lock, since serving threads take the mutex as they finish, in MarkClosed.
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(state.mutex);
    for (auto& connection : state.connections) connection->Shut();
    threads.swap(state.threads);
  }
  for (auto& thread : threads) thread.join();
}

std::uint16_t FakeDevToolsPeer::Port() const {
  return state_->port;
}

std::string FakeDevToolsPeer::PageUrl(std::string_view targetId) const {
  return state_->PageUrl(targetId);
}

// Ids are not checked for duplicates, so adding an id twice lists it twice in /json/list.
void FakeDevToolsPeer::AddPage(std::string targetId, std::string url, std::string title,
                               std::string type) {
  std::lock_guard lock(state_->mutex);
  state_->pages.push_back({std::move(targetId), std::move(url), std::move(title), std::move(type)});
}

// Unlike /json/close, this removes every page with that id, and open sockets to that page stay
// open.
void FakeDevToolsPeer::RemovePage(std::string_view targetId) {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->pages, [&](const ListedPage& page) { return page.id == targetId; });
}

std::vector<std::string> FakeDevToolsPeer::PageIds() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> ids;
  for (const ListedPage& page : state_->pages) ids.push_back(page.id);
  return ids;
}

// The text appears both as Browser and at the end of User-Agent in /json/version.
void FakeDevToolsPeer::SetBrowserVersion(std::string browser) {
  std::lock_guard lock(state_->mutex);
  state_->browser = std::move(browser);
}

// Replaces any earlier route for the same path. The path should carry no query, since requests are
// matched on their path part only.
void FakeDevToolsPeer::RouteHttp(std::string path, int status, std::string body) {
  std::lock_guard lock(state_->mutex);
  state_->routes[std::move(path)] = {status, std::move(body)};
}

std::vector<PeerHttpRequest> FakeDevToolsPeer::HttpRequests() const {
  std::lock_guard lock(state_->mutex);
  return state_->httpRequests;
}

// Gives the HttpRequests targets cut at '?', so "/json/new?about:blank" becomes "/json/new".
std::vector<std::string> FakeDevToolsPeer::HttpPaths() const {
  std::vector<std::string> paths;
  for (const PeerHttpRequest& request : HttpRequests())
    paths.push_back(request.target.substr(0, request.target.find('?')));
  return paths;
}

void FakeDevToolsPeer::ClearHttpRequests() {
  std::lock_guard lock(state_->mutex);
  state_->httpRequests.clear();
}

// times becomes the entry's remaining count, counted as ScriptEntry describes.
void FakeDevToolsPeer::Script(std::string method, PeerAnswer answer, int times) {
  std::lock_guard lock(state_->mutex);
  state_->script.push_back({std::move(method), std::move(answer), times});
}

void FakeDevToolsPeer::SetResponder(
    std::function<std::optional<PeerAnswer>(const PeerMessage&)> responder) {
  std::lock_guard lock(state_->mutex);
  state_->responder = std::move(responder);
}

// Affects only sockets opened later. A withheld socket is recorded with upgraded false and gets no
// 101 answer until GrantWithheldUpgrades.
void FakeDevToolsPeer::WithholdUpgrade(bool withhold) {
  std::lock_guard lock(state_->mutex);
  state_->withholdUpgrade = withhold;
}

// Marks every withheld, still-open socket upgraded and stops withholding new ones, then writes the
// 101 answers outside the lock.
void FakeDevToolsPeer::GrantWithheldUpgrades() {
  std::vector<std::shared_ptr<Connection>> granted;
  {
    std::lock_guard lock(state_->mutex);
    state_->withholdUpgrade = false;
    for (std::size_t i = 0; i < state_->sockets.size(); ++i) {
      PeerSocket& socket = state_->sockets[i];
      if (socket.upgraded || socket.closed) continue;
      socket.upgraded = true;
      granted.push_back(state_->socketConnections[i]);
    }
    state_->changed.notify_all();
  }
  for (const auto& connection : granted) State::GrantUpgrade(*connection);
}

// Sends to the newest open, upgraded socket of the page; the result is false when there is none or
// the write fails.
bool FakeDevToolsPeer::Emit(std::string_view targetId, std::string_view message) {
  const std::shared_ptr<Connection> connection = state_->OpenSocketOf(targetId);
  return connection && connection->WriteText(message);
}

// This also reaches a socket whose upgrade is withheld. Its serving thread marks it closed later,
// so use WaitSocketClosed before checking Sockets().
bool FakeDevToolsPeer::Drop(std::string_view targetId) {
  const std::shared_ptr<Connection> connection = state_->OpenSocketOf(targetId, false);
  if (!connection) return false;
  connection->Shut();
  return true;
}

// An empty targetId selects the messages of every page, in arrival order.
std::vector<PeerMessage> FakeDevToolsPeer::Messages(std::string_view targetId) const {
  std::lock_guard lock(state_->mutex);
  std::vector<PeerMessage> chosen;
  for (const PeerMessage& message : state_->messages) {
    if (targetId.empty() || message.targetId == targetId) chosen.push_back(message);
  }
  return chosen;
}

std::vector<std::string> FakeDevToolsPeer::WithoutIds(std::string_view targetId) const {
  std::vector<std::string> texts;
  for (const PeerMessage& message : Messages(targetId)) texts.push_back(message.withoutId);
  return texts;
}

std::vector<std::string> FakeDevToolsPeer::Methods(std::string_view targetId) const {
  std::vector<std::string> methods;
  for (const PeerMessage& message : Messages(targetId)) methods.push_back(message.method);
  return methods;
}

// Counts the same way as Messages, so messages removed by ClearMessages no longer count.
bool FakeDevToolsPeer::WaitMessages(std::size_t count, std::string_view targetId,
                                    int timeoutMs) const {
  return state_->WaitFor(timeoutMs, [&] {
    std::size_t seen = 0;
    for (const PeerMessage& message : state_->messages)
      seen += targetId.empty() || message.targetId == targetId;
    return seen >= count;
  });
}

void FakeDevToolsPeer::ClearMessages() {
  std::lock_guard lock(state_->mutex);
  state_->messages.clear();
}

std::vector<PeerSocket> FakeDevToolsPeer::Sockets() const {
  std::lock_guard lock(state_->mutex);
  return state_->sockets;
}

bool FakeDevToolsPeer::WaitSockets(std::size_t count, int timeoutMs) const {
  return state_->WaitFor(timeoutMs, [&] { return state_->sockets.size() >= count; });
}

// An index not yet registered keeps the wait going until that socket exists and closes, or until
// the timeout.
bool FakeDevToolsPeer::WaitSocketClosed(std::size_t socket, int timeoutMs) const {
  return state_->WaitFor(
      timeoutMs, [&] { return socket < state_->sockets.size() && state_->sockets[socket].closed; });
}

}  // namespace testsupport
