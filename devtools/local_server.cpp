/*
 * Serves the local script endpoint over HTTP. The accept routine gives each connection a byte
 * buffer, kept as its extra value, and the body routine appends to it within the size limit. The
 * message-complete routine copies the body out, holds the connection's receiving and hands the
 * request to the pool, where HandleLocalRequest answers and then releases the connection or
 * resumes it. A body past the limit is answered 413 once, and the connection's id stays in
 * gRefused until the close routine frees the buffer and forgets the id. A once-a-second timer
 * drops idle and overlong connections whenever the stored handle is above 0.
 */
#include "devtools/local_server.h"

#include <climits>
#include <mutex>
#include <unordered_set>

#include "devtools/core.h"
#include "foundation/byte_buffer.h"
#include "foundation/timer_thread.h"

namespace devtools {

std::vector<LocalScriptRow> gLocalScripts;
HpHttpServer gHttpServer;
// Set from Create before any check, so any non-zero result, valid or not, makes later
// StartLocalServer calls return at once; the sweeper and nothing else tests it for a value above
// 0.
std::atomic<HpServerHandle> gLocalServerHandle{0};
std::atomic<int32_t> gLocalServerStarted{0};

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

std::mutex gLimitsLock;
LocalServerLimits gLimits;

// Returns a copy taken under the lock, so a caller gets one consistent set of limits even while
// the testing setter replaces them.
LocalServerLimits Limits() {
  std::lock_guard<std::mutex> lock(gLimitsLock);
  return gLimits;
}

// Connections whose request was refused: what else they send is not taken.
std::mutex gRefusedLock;
// Ids are added by RefuseBody and erased by OnLocalClose; the body and message-complete routines
// skip any id found here.
std::unordered_set<HP_CONNID> gRefused;

// Drops idle and overlong connections once a second while the server runs.
class Sweeper {
 public:
  void Start() {
    timer_.Start(&Sweeper::Tick, kSweepIntervalMs, kSweepIntervalMs, 0, /*runInline=*/true);
  }
  // The timer thread ends before the server object it calls into goes.
  ~Sweeper() { timer_.Stop(2 * kSweepIntervalMs); }

 private:
  static constexpr uint32_t kSweepIntervalMs = 1000;
  // Reads the handle and the limits afresh on every tick, so it does nothing before a server
  // exists, and changed limits apply within a second.
  static void Tick(std::uintptr_t) {
    const HpServerHandle server = gLocalServerHandle.load();
    if (server <= 0) return;
    const LocalServerLimits limits = Limits();
    gHttpServer.DisconnectSilenceConnections(server, limits.idleMs, true);
    gHttpServer.DisconnectLongConnections(server, limits.longestConnectionMs, true);
  }
  foundation::TimerThread timer_;
};
Sweeper gSweeper;

constexpr const char* kBindAddress = "127.0.0.1";
// The body of every answer to a "jbxx" request; kUnknownAnswer is the body for any operation other
// than "tjjb" or "jbxx".
constexpr std::string_view kStoredAnswer = "shoudao";
constexpr std::string_view kUnknownAnswer = "CuoWu";

HpServerHandle HandleOf(void* sender) {
  return reinterpret_cast<HpServerHandle>(sender);
}

// The connection's body buffer, kept as its extra value; null when it has none.
foundation::ByteBufferHeader* BodyBuffer(HpServerHandle server, HP_CONNID connectionId) {
  // Both a failed lookup and an extra value of 0 (cleared by the close routine) give null.
  std::uintptr_t extra = 0;
  if (!gHttpServer.GetConnectionExtra(server, connectionId, extra)) return nullptr;
  return reinterpret_cast<foundation::ByteBufferHeader*>(extra);
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool IsRefused(HP_CONNID connectionId) {
  std::lock_guard<std::mutex> lock(gRefusedLock);
  return gRefused.contains(connectionId);
}

// A body too large for the server: answered 413 at once, its buffer emptied,
// the connection closed once the answer is out.
void RefuseBody(HpServerHandle server, HP_CONNID connectionId) {
  {
    std::lock_guard<std::mutex> lock(gRefusedLock);
    // Only the first refusal of a connection goes past here, so the 413 is sent once even if both
    // the header check and the body check trip.
    if (!gRefused.insert(connectionId).second) return;
  }
  // The buffer stays attached as the connection's extra value; the close routine destroys it.
  if (auto* header = BodyBuffer(server, connectionId)) {
    foundation::ByteBuffer buffer;
    buffer.Attach(header);
    buffer.Free();
  }
  gHttpServer.SendResponse(server, connectionId, 413, std::nullopt,
                           {{"Accept", "text/plain, text/html"}});
  gHttpServer.Release(server, connectionId);
}

}  // namespace

namespace detail {
void SetLocalServerLimitsForTesting(const LocalServerLimits& limits) {
  std::lock_guard<std::mutex> lock(gLimitsLock);
  gLimits = limits;
}
}  // namespace detail

// Caps the magnitude at INT32_MAX+1 while reading, so long digit runs cannot overflow; after the
// sign is applied, a positive value is cut to INT32_MAX. Examples: "-99999999999" gives
// -2147483648, "99999999999" gives 2147483647, " +42x" gives 42, "abc" gives 0.
int32_t ParseLocalScriptId(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > static_cast<long long>(INT32_MAX) + 1)
      value = static_cast<long long>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

void StartLocalServer() {
  if (gLocalServerHandle.load() != 0) return;
  const HpServerHandle server = gHttpServer.Create(false);
  gLocalServerHandle = server;
  // Without a valid server, neither the routines nor the sweeper are set up.
  if (server <= 0) return;
  gHttpServer.SetOnAccept(OnLocalAccept);
  gHttpServer.SetOnReceive(OnLocalReceive);
  gHttpServer.SetOnClose(OnLocalClose);
  gHttpServer.SetOnHeadersComplete(OnLocalHeadersComplete);
  gHttpServer.SetOnBody(OnLocalBody);
  gHttpServer.SetOnMessageComplete(OnLocalMessageComplete);
  gHttpServer.SetOnParseError(OnLocalParseError);
  gHttpServer.SetMaxConnectionCount(server, Limits().maxConnections);
  // The sweeper starts before the port is checked, so it runs even if the server never listens;
  // Tick needs only a positive handle.
  gSweeper.Start();
  const int32_t port = gLocalServerPort;
  // An out-of-range port leaves the server made but not listening, with gLocalServerStarted at 0;
  // because the handle is already set, a later call does not retry.
  if (port <= 0 || port > 65535) return;
  if (gHttpServer.Start(server, std::string(kBindAddress), static_cast<USHORT>(port))) {
    gLocalServerStarted = 1;
  }
}

// If the buffer cannot be made, the connection has no extra value: its body bytes are dropped and
// its request reaches the task with an empty body.
En_HP_HandleResult OnLocalAccept(HP_Server sender, HP_CONNID connectionId, UINT_PTR) {
  foundation::ByteBuffer buffer;
  if (buffer.Create()) {
    gHttpServer.SetConnectionExtra(HandleOf(sender), connectionId,
                                   reinterpret_cast<std::uintptr_t>(buffer.Header()));
  }
  return HR_OK;
}

En_HP_HandleResult OnLocalReceive(HP_Server sender, HP_CONNID connectionId, const BYTE* data,
                                  int length) {
  return gHttpServer.Send(HandleOf(sender), connectionId, data, length) ? HR_OK : HR_ERROR;
}

En_HP_HandleResult OnLocalClose(HP_Server sender, HP_CONNID connectionId, En_HP_SocketOperation,
                                int) {
  // The extra value is cleared before the buffer is destroyed, so no later lookup for this id
  // finds a freed buffer.
  if (auto* header = BodyBuffer(HandleOf(sender), connectionId)) {
    gHttpServer.SetConnectionExtra(HandleOf(sender), connectionId, 0);
    foundation::ByteBuffer buffer;
    buffer.Attach(header);
    buffer.Destroy();
  }
  // The refusal mark goes with the connection, so a reused id starts out unrefused.
  std::lock_guard<std::mutex> lock(gRefusedLock);
  gRefused.erase(connectionId);
  return HR_OK;
}

En_HP_HttpParseResult OnLocalHeadersComplete(HP_Http sender, HP_CONNID connectionId) {
  const HpServerHandle server = HandleOf(sender);
  // Checks the declared length before any body byte arrives. With the default 16 MiB limit, a
  // length of 16777217 is refused and 16777216 is taken.
  if (gHttpServer.GetContentLength(server, connectionId) > Limits().maxBodyBytes) {
    RefuseBody(server, connectionId);
  }
  return HPR_OK;
}

En_HP_HttpParseResult OnLocalBody(HP_Http sender, HP_CONNID connectionId, const BYTE* data,
                                  int length) {
  const HpServerHandle server = HandleOf(sender);
  // Body bytes that arrive after a refusal are discarded without touching the buffer.
  if (IsRefused(connectionId)) return HPR_OK;
  if (auto* header = BodyBuffer(server, connectionId)) {
    foundation::ByteBuffer buffer;
    buffer.Attach(header);
    // A body without a length (chunked) is refused when it grows too large.
    if (static_cast<std::uint64_t>(buffer.Length()) + static_cast<std::uint64_t>(length) >
        Limits().maxBodyBytes) {
      RefuseBody(server, connectionId);
      return HPR_OK;
    }
    buffer.Append(data, static_cast<size_t>(length));
  }
  return HPR_OK;
}

En_HP_HttpParseResult OnLocalMessageComplete(HP_Http sender, HP_CONNID connectionId) {
  const HpServerHandle server = HandleOf(sender);
  // A refused request is never queued; RefuseBody's Release ends the connection.
  if (IsRefused(connectionId)) return HPR_OK;
  // The body goes to the task by value and the buffer is emptied here, on the thread
  // that fills it: the task never reads a buffer that the close routine may free or
  // the connection's next request may refill.
  foundation::Bytes body;
  if (auto* header = BodyBuffer(server, connectionId)) {
    foundation::ByteBuffer buffer;
    buffer.Attach(header);
    body = buffer.ToBytes();
    buffer.Free();
  }
  // The connection's next request waits until this one is answered, so the request
  // headers the task reads stay this request's and answers leave in order.
  gHttpServer.PauseReceive(server, connectionId, true);
  Guard initGuard(gCoreInitLock);
  if (!gCoreStarted) return HPR_OK;  // no pool: the request stays unanswered
  // TBT_COPY has the pool copy the bytes, so the local body may go when this routine returns; an
  // empty body is passed as null with length 0.
  gThreadPool.SubmitSocketTask(
      LocalRequestTask, sender, connectionId,
      body.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(body.data()),
      static_cast<int>(body.size()), TBT_COPY, 0, 0, INFINITE);
  return HPR_OK;
}

// Every parse error returns OK; no answer is sent and nothing is closed here.
En_HP_HttpParseResult OnLocalParseError(HP_Http, HP_CONNID, int, LPCSTR) {
  return HPR_OK;
}

void LocalRequestTask(HpSocketTask* task) {
  const foundation::EndableWaits::Scope waits(gPoolTaskWaits);
  HandleLocalRequest(task);
}

void HandleLocalRequest(HpSocketTask* task) {
  HpSocketTask copy{};
  // A task that cannot be copied is dropped with no answer, and its connection's receiving stays
  // paused.
  if (!HpThreadPool::CopyTask(task, copy)) return;
  const HpServerHandle server = HandleOf(copy.sender);
  const HP_CONNID connectionId = copy.connID;
  const std::string_view body = copy.buf && copy.bufLen > 0
                                    ? std::string_view(reinterpret_cast<const char*>(copy.buf),
                                                       static_cast<size_t>(copy.bufLen))
                                    : std::string_view();

  const std::vector<HeaderPair> headers = {{"Accept", "text/plain, text/html"}};
  const std::string operation = gHttpServer.GetHeader(server, connectionId, "cz");
  // An "id" header without digits parses to 0, which matches a row whose id is 0.
  const int32_t id = ParseLocalScriptId(gHttpServer.GetHeader(server, connectionId, "id"));

  foundation::Bytes answer;
  if (operation == "tjjb") {
    Guard guard(gLocalScriptLock);
    // Rows are scanned from the end, so with duplicate ids the last-added row is handed out and
    // removed; with no match the answer is an empty 200.
    for (auto row = gLocalScripts.rbegin(); row != gLocalScripts.rend(); ++row) {
      if (row->id != id) continue;
      answer = std::move(row->script);
      gLocalScripts.erase(std::next(row).base());
      break;
    }
  } else if (operation == "jbxx") {
    {
      Guard guard(gLocalScriptLock);
      for (auto row = gLocalScripts.rbegin(); row != gLocalScripts.rend(); ++row) {
        if (row->id != id) continue;
        // The body is converted from UTF-8 to code page 936 and overwrites any earlier result; an
        // id with no row is still answered with kStoredAnswer.
        row->result = foundation::Utf8ToAnsi(body);
        break;
      }
    }
    answer = std::string(kStoredAnswer);
  } else {
    answer = std::string(kUnknownAnswer);
  }
  gHttpServer.SendResponse(server, connectionId, 200, std::nullopt, headers, AsBytes(answer));
  // Receiving resumes only after the answer is sent, which lets a keep-alive connection's next
  // request in; any other connection is released.
  if (!gHttpServer.IsKeepAlive(server, connectionId)) {
    gHttpServer.Release(server, connectionId);
  } else {
    gHttpServer.PauseReceive(server, connectionId, false);
  }
}

}  // namespace devtools
