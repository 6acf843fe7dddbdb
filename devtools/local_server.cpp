#include "devtools/local_server.h"

#include <climits>
#include <mutex>

#include "devtools/core.h"
#include "foundation/byte_buffer.h"

namespace devtools {

std::vector<LocalScriptRow> gLocalScripts;
HpHttpServer gHttpServer;
std::atomic<HpServerHandle> gLocalServerHandle{0};
std::atomic<int32_t> gLocalServerStarted{0};

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

constexpr const char* kBindAddress = "127.0.0.1";
constexpr std::string_view kStoredAnswer = "shoudao";
constexpr std::string_view kUnknownAnswer = "CuoWu";

HpServerHandle HandleOf(void* sender) {
  return reinterpret_cast<HpServerHandle>(sender);
}

// The connection's body buffer, kept as its extra value; null when it has none.
foundation::ByteBufferHeader* BodyBuffer(HpServerHandle server, HP_CONNID connectionId) {
  std::uintptr_t extra = 0;
  if (!gHttpServer.GetConnectionExtra(server, connectionId, extra)) return nullptr;
  return reinterpret_cast<foundation::ByteBufferHeader*>(extra);
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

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
  if (server <= 0) return;
  gHttpServer.SetOnAccept(OnLocalAccept);
  gHttpServer.SetOnReceive(OnLocalReceive);
  gHttpServer.SetOnClose(OnLocalClose);
  gHttpServer.SetOnHeadersComplete(OnLocalHeadersComplete);
  gHttpServer.SetOnBody(OnLocalBody);
  gHttpServer.SetOnMessageComplete(OnLocalMessageComplete);
  gHttpServer.SetOnParseError(OnLocalParseError);
  const int32_t port = gLocalServerPort;
  if (port <= 0 || port > 65535) return;
  if (gHttpServer.Start(server, std::string(kBindAddress), static_cast<USHORT>(port))) {
    gLocalServerStarted = 1;
  }
}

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
  if (auto* header = BodyBuffer(HandleOf(sender), connectionId)) {
    gHttpServer.SetConnectionExtra(HandleOf(sender), connectionId, 0);
    foundation::ByteBuffer buffer;
    buffer.Attach(header);
    buffer.Destroy();
  }
  return HR_OK;
}

En_HP_HttpParseResult OnLocalHeadersComplete(HP_Http, HP_CONNID) {
  return HPR_OK;
}

En_HP_HttpParseResult OnLocalBody(HP_Http sender, HP_CONNID connectionId, const BYTE* data,
                                  int length) {
  if (auto* header = BodyBuffer(HandleOf(sender), connectionId)) {
    foundation::ByteBuffer buffer;
    buffer.Attach(header);
    buffer.Append(data, static_cast<size_t>(length));
  }
  return HPR_OK;
}

En_HP_HttpParseResult OnLocalMessageComplete(HP_Http sender, HP_CONNID connectionId) {
  const HpServerHandle server = HandleOf(sender);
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
  gThreadPool.SubmitSocketTask(
      LocalRequestTask, sender, connectionId,
      body.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(body.data()),
      static_cast<int>(body.size()), TBT_COPY, 0, 0, INFINITE);
  return HPR_OK;
}

En_HP_HttpParseResult OnLocalParseError(HP_Http, HP_CONNID, int, LPCSTR) {
  return HPR_OK;
}

void LocalRequestTask(HpSocketTask* task) {
  HandleLocalRequest(task);
}

void HandleLocalRequest(HpSocketTask* task) {
  HpSocketTask copy{};
  if (!HpThreadPool::CopyTask(task, copy)) return;
  const HpServerHandle server = HandleOf(copy.sender);
  const HP_CONNID connectionId = copy.connID;
  const std::string_view body = copy.buf && copy.bufLen > 0
                                    ? std::string_view(reinterpret_cast<const char*>(copy.buf),
                                                       static_cast<size_t>(copy.bufLen))
                                    : std::string_view();

  const std::vector<HeaderPair> headers = {{"Accept", "text/plain, text/html"}};
  const std::string operation = gHttpServer.GetHeader(server, connectionId, "cz");
  const int32_t id = ParseLocalScriptId(gHttpServer.GetHeader(server, connectionId, "id"));

  foundation::Bytes answer;
  if (operation == "tjjb") {
    Guard guard(gLocalScriptLock);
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
        row->result = foundation::Utf8ToAnsi(body);
        break;
      }
    }
    answer = std::string(kStoredAnswer);
  } else {
    answer = std::string(kUnknownAnswer);
  }
  gHttpServer.SendResponse(server, connectionId, 200, std::nullopt, headers, AsBytes(answer));
  if (!gHttpServer.IsKeepAlive(server, connectionId)) {
    gHttpServer.Release(server, connectionId);
  } else {
    gHttpServer.PauseReceive(server, connectionId, false);
  }
}

}  // namespace devtools
