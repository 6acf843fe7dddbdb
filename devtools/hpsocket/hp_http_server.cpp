/*
 * Wraps a server library reached through the function table returned by Api(), where each entry
 * may be absent. Every method fetches its entry first and, when it is null, returns a neutral
 * value (false, 0, -1, an empty string or a default enum) instead of calling. Server handles are
 * integers that ServerOf casts back to the library's server pointer. One listener, held in
 * listener_, is made lazily and shared by all the event setters and by Create, so handlers set
 * before or after creating a server land on the same listener. Answers go through SendResponse;
 * SendFileRange picks between the library's own file send for small files and a paced
 * read-and-send loop for large or streamed ones.
 */
#include "devtools/hpsocket/hp_http_server.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <thread>

#include "devtools/hpsocket/hp_call_support.h"
#include "platform/fs_path.h"

namespace devtools {

namespace {

using detail::ArrayOrNull;
using detail::BytesOrNull;
using detail::CopyText;
using detail::PairArray;

// Reinterprets the integer handle as the library's server pointer; it checks nothing, so a handle
// of 0 or -1 from a failed Create reaches the library unchanged.
HP_HttpServer ServerOf(HpServerHandle server) {
  return reinterpret_cast<HP_HttpServer>(server);
}

// 4194304 bytes is 4 MiB. The limit only applies when SendFileRange is called with stream false;
// streamed sends always take the chunked loop.
constexpr std::int64_t kLibraryFileLimit = 4194304;  // smaller files go through the library
// Size of each read in SendFileRange's loop. It is also the most queued data the loop lets build
// up before it waits.
constexpr size_t kPieceBytes = 512000;

// Deleter that lets unique_ptr close the FILE on every return path of SendFileRange, early returns
// included.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

namespace {

// One row of the status-to-phrase table that ServerReasonPhrase searches.
struct ReasonRow {
  int status;
  const char* phrase;
};

// The server's own table; its phrases stand as they are (302 included).
constexpr ReasonRow kReasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Move temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {306, "Switch Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Unordered Collection"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {449, "Retry With"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {509, "Bandwidth Limit Exceeded"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
    {600, "Unparseable Response Headers"},
};

}  // namespace

// Scans the table linearly and returns the first row whose status matches. For example, 404 gives
// "Not Found". Codes not in the table, such as 499, fall through to the placeholder.
std::string ServerReasonPhrase(int statusCode) {
  for (const auto& row : kReasonPhrases) {
    if (row.status == statusCode) return row.phrase;
  }
  // Unlisted codes still get a non-empty phrase, so callers always have some reason text to put on
  // the status line.
  return "***";
}

// ---- connections ----

bool HpHttpServer::Start(HpServerHandle server, std::optional<std::string> bindAddress,
                         USHORT port) {
  auto fn = Api().HP_Server_Start;
  if (!fn) return false;
  const std::string address = bindAddress ? *bindAddress : std::string("0.0.0.0");
  // The library returns a Windows-style BOOL; any nonzero value counts as success. The same !=
  // FALSE test is used throughout.
  return fn(ServerOf(server), address.c_str(), port) != FALSE;
}

// Like most wrappers below, a missing table entry short-circuits to false, so the caller cannot
// tell "not available" from "failed".
bool HpHttpServer::Stop(HpServerHandle server) {
  auto fn = Api().HP_Server_Stop;
  return fn && fn(ServerOf(server)) != FALSE;
}

bool HpHttpServer::Send(HpServerHandle server, HP_CONNID connectionId, const std::uint8_t* buffer,
                        int length) {
  auto fn = Api().HP_Server_Send;
  return fn && fn(ServerOf(server), connectionId, buffer, length) != FALSE;
}

bool HpHttpServer::SendBytes(HpServerHandle server, HP_CONNID connectionId,
                             std::span<const std::uint8_t> bytes) {
  // The library takes an int length, so spans over INT32_MAX bytes are refused before any call.
  // For example, a 3 GiB span returns false and sends nothing.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  return Send(server, connectionId, BytesOrNull(bytes), static_cast<int>(bytes.size()));
}

bool HpHttpServer::SendPart(HpServerHandle server, HP_CONNID connectionId,
                            const std::uint8_t* buffer, int length, int offset) {
  auto fn = Api().HP_Server_SendPart;
  return fn && fn(ServerOf(server), connectionId, buffer, length, offset) != FALSE;
}

bool HpHttpServer::SendPackets(HpServerHandle server, HP_CONNID connectionId,
                               std::vector<HpPacket>& packets) {
  // The packet list is passed on by reference to detail::SendPacketsVia together with the raw
  // table entry, which may be null.
  return detail::SendPacketsVia(Api().HP_Server_SendPackets, ServerOf(server), connectionId,
                                packets);
}

bool HpHttpServer::IsSecure(HpServerHandle server) {
  auto fn = Api().HP_Server_IsSecure;
  return fn && fn(ServerOf(server)) != FALSE;
}

bool HpHttpServer::Disconnect(HpServerHandle server, HP_CONNID connectionId, bool force) {
  auto fn = Api().HP_Server_Disconnect;
  return fn && fn(ServerOf(server), connectionId, force) != FALSE;
}

// Asks the library to drop connections open longer than periodMs; force is passed through
// unchanged.
bool HpHttpServer::DisconnectLongConnections(HpServerHandle server, DWORD periodMs, bool force) {
  auto fn = Api().HP_Server_DisconnectLongConnections;
  return fn && fn(ServerOf(server), periodMs, force) != FALSE;
}

// Same as above, but measured from the connection's last activity rather than from its start.
bool HpHttpServer::DisconnectSilenceConnections(HpServerHandle server, DWORD periodMs, bool force) {
  auto fn = Api().HP_Server_DisconnectSilenceConnections;
  return fn && fn(ServerOf(server), periodMs, force) != FALSE;
}

bool HpHttpServer::SetConnectionExtra(HpServerHandle server, HP_CONNID connectionId,
                                      std::uintptr_t extra) {
  auto fn = Api().HP_Server_SetConnectionExtra;
  // The caller's integer is stored as the library's pointer-sized extra value; GetConnectionExtra
  // reads it back through a detail helper.
  return fn && fn(ServerOf(server), connectionId, reinterpret_cast<PVOID>(extra)) != FALSE;
}

bool HpHttpServer::GetConnectionExtra(HpServerHandle server, HP_CONNID connectionId,
                                      std::uintptr_t& extra) {
  return detail::ConnectionExtraVia(Api().HP_Server_GetConnectionExtra, ServerOf(server),
                                    connectionId, extra);
}

bool HpHttpServer::HasStarted(HpServerHandle server) {
  auto fn = Api().HP_Server_HasStarted;
  return fn && fn(ServerOf(server)) != FALSE;
}

En_HP_ServiceState HpHttpServer::GetState(HpServerHandle server) {
  auto fn = Api().HP_Server_GetState;
  // Without the entry the server is reported as stopped. This matches a server that could never
  // have been started.
  return fn ? fn(ServerOf(server)) : SS_STOPPED;
}

En_HP_SocketError HpHttpServer::GetLastError(HpServerHandle server) {
  auto fn = Api().HP_Server_GetLastError;
  // A missing entry reports SE_OK, so "no error recorded" and "cannot ask" look the same to the
  // caller.
  return fn ? fn(ServerOf(server)) : SE_OK;
}

std::string HpHttpServer::GetLastErrorDesc(HpServerHandle server) {
  auto fn = Api().HP_Server_GetLastErrorDesc;
  // The library's text is wrapped by CopyText into a std::string for the caller.
  return fn ? CopyText(fn(ServerOf(server))) : std::string();
}

bool HpHttpServer::GetPendingDataLength(HpServerHandle server, HP_CONNID connectionId,
                                        int& pending) {
  auto fn = Api().HP_Server_GetPendingDataLength;
  // On success, pending holds the bytes queued but not yet sent on that connection. SendFileRange
  // polls this value to pace its writes.
  return fn && fn(ServerOf(server), connectionId, &pending) != FALSE;
}

DWORD HpHttpServer::GetConnectionCount(HpServerHandle server) {
  auto fn = Api().HP_Server_GetConnectionCount;
  // Without the entry the count is 0, not an error.
  return fn ? fn(ServerOf(server)) : 0;
}

bool HpHttpServer::GetAllConnectionIDs(HpServerHandle server, std::vector<HP_CONNID>& ids) {
  return detail::ConnectionIdsVia(Api().HP_Server_GetAllConnectionIDs, ServerOf(server), ids);
}

bool HpHttpServer::GetConnectPeriod(HpServerHandle server, HP_CONNID connectionId,
                                    DWORD& periodMs) {
  auto fn = Api().HP_Server_GetConnectPeriod;
  return fn && fn(ServerOf(server), connectionId, &periodMs) != FALSE;
}

bool HpHttpServer::GetSilencePeriod(HpServerHandle server, HP_CONNID connectionId,
                                    DWORD& periodMs) {
  auto fn = Api().HP_Server_GetSilencePeriod;
  return fn && fn(ServerOf(server), connectionId, &periodMs) != FALSE;
}

bool HpHttpServer::GetListenAddress(HpServerHandle server, std::string& address, USHORT& port) {
  auto fn = Api().HP_Server_GetListenAddress;
  if (!fn) return false;
  // The lambda fills the buffer and length and writes the port directly into the caller's
  // reference. detail::TwoPassAddress builds the address string from it.
  return detail::TwoPassAddress(
      [&](char* buffer, int* length) { return fn(ServerOf(server), buffer, length, &port); },
      address);
}

bool HpHttpServer::GetLocalAddress(HpServerHandle server, HP_CONNID connectionId,
                                   std::string& address, USHORT& port) {
  auto fn = Api().HP_Server_GetLocalAddress;
  if (!fn) return false;
  return detail::TwoPassAddress(
      [&](char* buffer, int* length) {
        return fn(ServerOf(server), connectionId, buffer, length, &port);
      },
      address);
}

bool HpHttpServer::GetRemoteAddress(HpServerHandle server, HP_CONNID connectionId,
                                    std::string& address, USHORT& port) {
  auto fn = Api().HP_Server_GetRemoteAddress;
  if (!fn) return false;
  return detail::TwoPassAddress(
      [&](char* buffer, int* length) {
        return fn(ServerOf(server), connectionId, buffer, length, &port);
      },
      address);
}

// ---- settings ----

#define QVK_SETTER(Name, Type)                                         \
  void HpHttpServer::Name(HpServerHandle server, Type value) {         \
    if (auto fn = Api().HP_Server_##Name) fn(ServerOf(server), value); \
  }
// The getter counterpart returns a value-initialized Type (zero, or the zero enumerator) when the
// entry is missing. The setter above simply does nothing in that case.
#define QVK_GETTER(Name, Type)                     \
  Type HpHttpServer::Name(HpServerHandle server) { \
    auto fn = Api().HP_Server_##Name;              \
    return fn ? fn(ServerOf(server)) : Type{};     \
  }

// Each expansion defines one HpHttpServer method that forwards to the table entry of the same name
// with the HP_Server_ prefix.
QVK_SETTER(SetSendPolicy, En_HP_SendPolicy)
QVK_SETTER(SetOnSendSyncPolicy, En_HP_OnSendSyncPolicy)
QVK_SETTER(SetFreeSocketObjLockTime, DWORD)
QVK_SETTER(SetFreeSocketObjPool, DWORD)
QVK_SETTER(SetFreeBufferObjPool, DWORD)
QVK_SETTER(SetFreeSocketObjHold, DWORD)
QVK_SETTER(SetFreeBufferObjHold, DWORD)
QVK_SETTER(SetMaxConnectionCount, DWORD)
QVK_SETTER(SetWorkerThreadCount, DWORD)
QVK_GETTER(GetSendPolicy, En_HP_SendPolicy)
QVK_GETTER(GetOnSendSyncPolicy, En_HP_OnSendSyncPolicy)
QVK_GETTER(GetFreeSocketObjLockTime, DWORD)
QVK_GETTER(GetFreeSocketObjPool, DWORD)
QVK_GETTER(GetFreeBufferObjPool, DWORD)
QVK_GETTER(GetFreeSocketObjHold, DWORD)
QVK_GETTER(GetFreeBufferObjHold, DWORD)
QVK_GETTER(GetMaxConnectionCount, DWORD)
QVK_GETTER(GetWorkerThreadCount, DWORD)

#undef QVK_SETTER
#undef QVK_GETTER

void HpHttpServer::SetMarkSilence(HpServerHandle server, bool markSilence) {
  // Silently ignored when the entry is missing; there is no way to learn that the setting did not
  // take.
  if (auto fn = Api().HP_Server_SetMarkSilence) fn(ServerOf(server), markSilence);
}

bool HpHttpServer::IsMarkSilence(HpServerHandle server) {
  auto fn = Api().HP_Server_IsMarkSilence;
  return fn && fn(ServerOf(server)) != FALSE;
}

// ---- TLS ----

bool HpHttpServer::SetupSSLContext(HpServerHandle server, int verifyMode,
                                   const char* certificateFile, const char* keyFile,
                                   const char* keyPassword, const char* caFileOrPath,
                                   HP_Fn_SNI_ServerNameCallback serverNameRoutine) {
  auto fn = Api().HP_SSLServer_SetupSSLContext;
  // Certificate paths and the SNI callback pass straight through, so their lifetime and format
  // rules are the library's.
  return fn && fn(ServerOf(server), verifyMode, certificateFile, keyFile, keyPassword, caFileOrPath,
                  serverNameRoutine) != FALSE;
}

bool HpHttpServer::SetupSSLContextByMemory(HpServerHandle server, int verifyMode,
                                           const char* certificate, const char* key,
                                           const char* keyPassword, const char* caCertificate,
                                           HP_Fn_SNI_ServerNameCallback serverNameRoutine) {
  auto fn = Api().HP_SSLServer_SetupSSLContextByMemory;
  return fn && fn(ServerOf(server), verifyMode, certificate, key, keyPassword, caCertificate,
                  serverNameRoutine) != FALSE;
}

int HpHttpServer::AddSSLContext(HpServerHandle server, int verifyMode, const char* certificateFile,
                                const char* keyFile, const char* keyPassword,
                                const char* caFileOrPath) {
  auto fn = Api().HP_SSLServer_AddSSLContext;
  // Returns the index of the new context, or -1 if the entry is missing. That index is what
  // BindSSLServerName expects as contextIndex.
  return fn ? fn(ServerOf(server), verifyMode, certificateFile, keyFile, keyPassword, caFileOrPath)
            : -1;
}

int HpHttpServer::AddSSLContextByMemory(HpServerHandle server, int verifyMode,
                                        const char* certificate, const char* key,
                                        const char* keyPassword, const char* caCertificate) {
  auto fn = Api().HP_SSLServer_AddSSLContextByMemory;
  return fn ? fn(ServerOf(server), verifyMode, certificate, key, keyPassword, caCertificate) : -1;
}

bool HpHttpServer::BindSSLServerName(HpServerHandle server, const char* serverName,
                                     int contextIndex) {
  auto fn = Api().HP_SSLServer_BindSSLServerName;
  return fn && fn(ServerOf(server), serverName, contextIndex) != FALSE;
}

bool HpHttpServer::StartSSLHandShake(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_SSLServer_StartSSLHandShake;
  return fn && fn(ServerOf(server), connectionId) != FALSE;
}

void HpHttpServer::SetSSLAutoHandShake(HpServerHandle server, bool autoHandShake) {
  if (auto fn = Api().HP_SSLServer_SetSSLAutoHandShake) fn(ServerOf(server), autoHandShake);
}

bool HpHttpServer::IsSSLAutoHandShake(HpServerHandle server) {
  auto fn = Api().HP_SSLServer_IsSSLAutoHandShake;
  return fn && fn(ServerOf(server)) != FALSE;
}

bool HpHttpServer::GetSSLSessionInfo(HpServerHandle server, HP_CONNID connectionId,
                                     En_HP_SSLSessionInfo info, void*& value) {
  auto fn = Api().HP_SSLServer_GetSSLSessionInfo;
  // The library writes value through a pointer to the caller's void*. What it points to depends on
  // info.
  return fn && fn(ServerOf(server), connectionId, info, &value) != FALSE;
}

bool HpHttpServer::IsPauseReceive(HpServerHandle server, HP_CONNID connectionId, bool& paused) {
  // The bool out-parameter is filled through detail::PauseReceiveStateVia from the raw entry.
  return detail::PauseReceiveStateVia(Api().HP_Server_IsPauseReceive, ServerOf(server),
                                      connectionId, paused);
}

bool HpHttpServer::IsConnected(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_Server_IsConnected;
  return fn && fn(ServerOf(server), connectionId) != FALSE;
}

bool HpHttpServer::PauseReceive(HpServerHandle server, HP_CONNID connectionId, bool pause) {
  auto fn = Api().HP_Server_PauseReceive;
  return fn && fn(ServerOf(server), connectionId, pause) != FALSE;
}

void HpHttpServer::CleanupSSLContext(HpServerHandle server) {
  if (auto fn = Api().HP_SSLServer_CleanupSSLContext) fn(ServerOf(server));
}

// ---- listener and creation ----

template <typename Fn, typename Routine>
bool HpHttpServer::SetListenerRoutine(Fn* setter, Routine routine) {
  // Getting the listener first means a handler set before Create lands on the same listener that
  // Create will hand to the server.
  HP_HttpServerListener listener = CreateListener();
  // Fails if the listener could not be made or the library has no setter for this event. In the
  // second case the listener is still created and cached.
  if (!listener || !setter) return false;
  // The routine is stored on the shared listener, so every server made through this object's
  // Create receives it.
  setter(listener, routine);
  return true;
}

// Each expansion defines SetOnX, which forwards the routine to the table's
// HP_Set_FN_HttpServer_OnX through SetListenerRoutine.
#define QVK_LISTENER_SETTER(Event)                                          \
  bool HpHttpServer::Set##Event(HP_FN_HttpServer_##Event routine) {         \
    return SetListenerRoutine(Api().HP_Set_FN_HttpServer_##Event, routine); \
  }

QVK_LISTENER_SETTER(OnPrepareListen)
QVK_LISTENER_SETTER(OnAccept)
QVK_LISTENER_SETTER(OnHandShake)
QVK_LISTENER_SETTER(OnSend)
QVK_LISTENER_SETTER(OnReceive)
QVK_LISTENER_SETTER(OnClose)
QVK_LISTENER_SETTER(OnShutdown)
QVK_LISTENER_SETTER(OnMessageBegin)
QVK_LISTENER_SETTER(OnRequestLine)
QVK_LISTENER_SETTER(OnHeader)
QVK_LISTENER_SETTER(OnHeadersComplete)
QVK_LISTENER_SETTER(OnBody)
QVK_LISTENER_SETTER(OnChunkHeader)
QVK_LISTENER_SETTER(OnChunkComplete)
QVK_LISTENER_SETTER(OnMessageComplete)
QVK_LISTENER_SETTER(OnUpgrade)
QVK_LISTENER_SETTER(OnParseError)
QVK_LISTENER_SETTER(OnWSMessageHeader)
QVK_LISTENER_SETTER(OnWSMessageBody)
QVK_LISTENER_SETTER(OnWSMessageComplete)

#undef QVK_LISTENER_SETTER

HP_HttpServerListener HpHttpServer::CreateListener() {
  // The cached listener is reused, so repeated calls from the setters and from Create never make a
  // second one.
  if (listener_) return listener_;
  auto fn = Api().Create_HP_HttpServerListener;
  if (!fn) return nullptr;
  // If creation returns null, listener_ stays null and the next call tries again.
  listener_ = fn();
  return listener_;
}

void HpHttpServer::DestroyListener() {
  if (!listener_) return;
  if (auto fn = Api().Destroy_HP_HttpServerListener) fn(listener_);
  // Clearing the pointer lets a later CreateListener build a fresh listener and keeps a second
  // DestroyListener from destroying it twice.
  listener_ = nullptr;
}

HpServerHandle HpHttpServer::Create(bool isHttps) {
  HP_HttpServerListener listener = CreateListener();
  // Two failure values are possible: -1 when no listener could be made and 0 when the create entry
  // is missing. Callers must test both.
  if (!listener) return -1;
  // isHttps picks the HTTPS or plain constructor. Destroy must later get the same flag so the
  // matching destructor runs.
  auto fn = isHttps ? Api().Create_HP_HttpsServer : Api().Create_HP_HttpServer;
  if (!fn) return 0;
  return reinterpret_cast<HpServerHandle>(fn(listener));
}

void HpHttpServer::Destroy(HpServerHandle server, bool isHttps) {
  // A zero handle is treated as "nothing to destroy" and returns before any lookup.
  if (server == 0) return;
  auto fn = isHttps ? Api().Destroy_HP_HttpsServer : Api().Destroy_HP_HttpServer;
  if (fn) fn(ServerOf(server));
}

// ---- answers ----

bool HpHttpServer::SendResponse(HpServerHandle server, HP_CONNID connectionId, USHORT statusCode,
                                std::optional<std::string> reason,
                                const std::vector<HeaderPair>& headers,
                                std::span<const std::uint8_t> body) {
  auto fn = Api().HP_HttpServer_SendResponse;
  // The body length goes to the library as int, so bodies over INT32_MAX bytes are refused without
  // sending.
  if (!fn || body.size() > static_cast<size_t>(INT32_MAX)) return false;
  // A caller-supplied reason is used as-is, even when empty. Only a missing one falls back to the
  // table phrase.
  const std::string phrase = reason ? *reason : ServerReasonPhrase(statusCode);
  // The header pairs array and phrase are locals, so the pointers handed to the library stay valid
  // only for the length of this call.
  const auto pairs = PairArray(headers);
  return fn(ServerOf(server), connectionId, statusCode, phrase.c_str(), ArrayOrNull(pairs),
            static_cast<int>(pairs.size()), BytesOrNull(body),
            static_cast<int>(body.size())) != FALSE;
}

bool HpHttpServer::SendLocalFile(HpServerHandle server, HP_CONNID connectionId,
                                 const std::string& fileName, USHORT statusCode,
                                 std::optional<std::string> reason,
                                 const std::vector<HeaderPair>& headers) {
  auto fn = Api().HP_HttpServer_SendLocalFile;
  if (!fn) return false;
  const std::string phrase = reason ? *reason : ServerReasonPhrase(statusCode);
  const auto pairs = PairArray(headers);
  // The file name is converted through platform::FsPath before the library opens the file itself,
  // so no handle from this process is involved.
  return fn(ServerOf(server), connectionId, platform::FsPath(fileName).c_str(), statusCode,
            phrase.c_str(), ArrayOrNull(pairs), static_cast<int>(pairs.size())) != FALSE;
}

bool HpHttpServer::SendFileRange(HpServerHandle server, HP_CONNID connectionId,
                                 const std::string& fileName, USHORT statusCode,
                                 std::optional<std::string> reason,
                                 const std::vector<HeaderPair>& headers, bool stream) {
  // The file is opened here only to check it and, on the large path, to read it. The small path
  // closes it again before delegating.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(platform::FsPath(fileName).c_str(), "rb"));
  struct stat info {};
  // Open failure, fstat failure and non-regular files such as directories all take the same path.
  if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
    // A 404 goes out with the caller's headers, yet the method still returns false, so callers
    // learn the file was missing even though the client got an answer.
    SendResponse(server, connectionId, 404, std::string("Not Found"), headers);
    return false;
  }
  const std::int64_t size = info.st_size;
  const std::string phrase = reason ? *reason : ServerReasonPhrase(statusCode);
  // Example: a 1 MiB file with stream false goes through SendLocalFile. A 5 MiB file, or any file
  // with stream true, goes through the loop below.
  if (!stream && size < kLibraryFileLimit) {
    // Closes this handle before the library opens the same file by name.
    file.reset();
    // The resolved phrase is passed as an explicit reason, so SendLocalFile does not look it up
    // again.
    return SendLocalFile(server, connectionId, fileName, statusCode, phrase, headers);
  }
  // std::nothrow turns allocation failure into a null pointer rather than an exception, which the
  // next check handles.
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kPieceBytes]);
  if (!buffer) {
    file.reset();
    // Returns whatever the 503 send returns, so true here means the refusal was delivered, not
    // that the file was.
    return SendResponse(server, connectionId, 503, std::string("Service Unavailable"), headers);
  }
  // Byte ranges are not answered: the answer is always the whole file.
  GetHeader(server, connectionId, "Range");
  std::vector<HeaderPair> head = headers;
  // The exact byte count from fstat is announced up front. The loop must then deliver exactly that
  // many bytes or drop the connection.
  head.push_back({"Content-Length", std::to_string(size)});
  // SendResponse is called with no body, so only the status line and headers go out here; the file
  // bytes follow through Send.
  if (!SendResponse(server, connectionId, statusCode, phrase, head)) return false;

  using std::chrono::milliseconds;
  // Running total compared against size after the loop. Example: a 10,000,000-byte file takes 19
  // full pieces (9,728,000 bytes) plus one 272,000-byte piece, then a read of 0 ends the loop with
  // sent equal to size.
  std::int64_t sent = 0;
  bool up = true;
  while (up) {
    const size_t got = std::fread(buffer.get(), 1, kPieceBytes, file.get());
    // A read of 0 means end of file or a read error; either way the loop stops, and a short total
    // is caught by the check below.
    if (got == 0) break;
    // A failed send leaves sent short of size, so the connection is dropped below.
    if (!Send(server, connectionId, buffer.get(), static_cast<int>(got))) break;
    sent += static_cast<std::int64_t>(got);
    int pending = 0;
    // Back-pressure: while more than one piece is still queued, the thread sleeps 1 ms at a time.
    // For example, 700,000 pending bytes block the next read until the queue falls to 512,000 or
    // below. The wait also ends if the peer disconnects or the query fails.
    while (GetPendingDataLength(server, connectionId, pending) &&
           pending > static_cast<int>(kPieceBytes) && IsConnected(server, connectionId)) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    // The loop continues only while the peer is still connected; a disconnect mid-file leaves sent
    // short.
    up = IsConnected(server, connectionId);
    // The short pause between pieces gives the send queue time to move even when it is under the
    // limit.
    if (up) std::this_thread::sleep_for(milliseconds(1));
  }
  if (sent != size) {
    // The client was promised `size` bytes: a short answer must not pass for a whole one.
    Disconnect(server, connectionId, true);
    return false;
  }
  // Blocks the calling thread until the library reports nothing queued, so true means every byte
  // has left the send queue.
  for (;;) {
    int pending = 0;
    // If the pending length cannot be read, the result is false even though all bytes were handed
    // over.
    if (!GetPendingDataLength(server, connectionId, pending)) return false;
    if (pending == 0) return true;
    // A disconnect while waiting makes the result false.
    if (!IsConnected(server, connectionId)) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
}

bool HpHttpServer::SendChunkData(HpServerHandle server, HP_CONNID connectionId,
                                 std::span<const std::uint8_t> data, int length,
                                 const char* extensions) {
  auto fn = Api().HP_HttpServer_SendChunkData;
  // A length beyond the data would make the library read past it.
  if (!fn || (length > 0 && static_cast<size_t>(length) > data.size())) return false;
  // Lengths of zero or below pass the check unchanged and go to the library as given.
  return fn(ServerOf(server), connectionId, BytesOrNull(data), length, extensions) != FALSE;
}

bool HpHttpServer::SendWSMessage(HpServerHandle server, HP_CONNID connectionId, bool final,
                                 std::uint8_t reserved, std::uint8_t operationCode,
                                 std::span<const std::uint8_t> data, std::uint64_t bodyLength) {
  auto fn = Api().HP_HttpServer_SendWSMessage;
  // The span size must fit the library's int length. bodyLength is passed separately and is not
  // checked against the span.
  if (!fn || data.size() > static_cast<size_t>(INT32_MAX)) return false;
  return fn(ServerOf(server), connectionId, final, reserved, operationCode, BytesOrNull(data),
            static_cast<int>(data.size()), bodyLength) != FALSE;
}

bool HpHttpServer::Release(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_Release;
  return fn && fn(ServerOf(server), connectionId) != FALSE;
}

void HpHttpServer::SetReleaseDelay(HpServerHandle server, DWORD delayMs) {
  if (auto fn = Api().HP_HttpServer_SetReleaseDelay) fn(ServerOf(server), delayMs);
}

DWORD HpHttpServer::GetReleaseDelay(HpServerHandle server) {
  auto fn = Api().HP_HttpServer_GetReleaseDelay;
  // Without the entry the delay reads as 0.
  return fn ? fn(ServerOf(server)) : 0;
}

// ---- the current request ----

USHORT HpHttpServer::GetUrlFieldSet(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_GetUrlFieldSet;
  // Without the entry the result is 0, meaning no URL fields are reported.
  return fn ? fn(ServerOf(server), connectionId) : 0;
}

std::string HpHttpServer::GetUrlField(HpServerHandle server, HP_CONNID connectionId,
                                      En_HP_HttpUrlField field) {
  auto fn = Api().HP_HttpServer_GetUrlField;
  return fn ? CopyText(fn(ServerOf(server), connectionId, field)) : std::string();
}

std::string HpHttpServer::GetMethod(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_GetMethod;
  return fn ? CopyText(fn(ServerOf(server), connectionId)) : std::string();
}

void HpHttpServer::SetLocalVersion(HpServerHandle server, En_HP_HttpVersion version) {
  if (auto fn = Api().HP_HttpServer_SetLocalVersion) fn(ServerOf(server), version);
}

En_HP_HttpVersion HpHttpServer::GetLocalVersion(HpServerHandle server) {
  auto fn = Api().HP_HttpServer_GetLocalVersion;
  // Without the entry the version is reported as HV_1_1 rather than an error value.
  return fn ? fn(ServerOf(server)) : HV_1_1;
}

bool HpHttpServer::IsUpgrade(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_IsUpgrade;
  return fn && fn(ServerOf(server), connectionId) != FALSE;
}

bool HpHttpServer::IsKeepAlive(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_IsKeepAlive;
  return fn && fn(ServerOf(server), connectionId) != FALSE;
}

bool HpHttpServer::StartHttp(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_StartHttp;
  return fn && fn(ServerOf(server), connectionId) != FALSE;
}

void HpHttpServer::SetHttpAutoStart(HpServerHandle server, bool autoStart) {
  if (auto fn = Api().HP_HttpServer_SetHttpAutoStart) fn(ServerOf(server), autoStart);
}

bool HpHttpServer::IsHttpAutoStart(HpServerHandle server) {
  auto fn = Api().HP_HttpServer_IsHttpAutoStart;
  return fn && fn(ServerOf(server)) != FALSE;
}

USHORT HpHttpServer::GetVersion(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_GetVersion;
  return fn ? fn(ServerOf(server), connectionId) : 0;
}

std::string HpHttpServer::GetHost(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_GetHost;
  return fn ? CopyText(fn(ServerOf(server), connectionId)) : std::string();
}

std::uint64_t HpHttpServer::GetContentLength(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_GetContentLength;
  return fn ? fn(ServerOf(server), connectionId) : 0;
}

std::string HpHttpServer::GetContentType(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_GetContentType;
  return fn ? CopyText(fn(ServerOf(server), connectionId)) : std::string();
}

std::string HpHttpServer::GetContentEncoding(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_GetContentEncoding;
  return fn ? CopyText(fn(ServerOf(server), connectionId)) : std::string();
}

std::string HpHttpServer::GetTransferEncoding(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_GetTransferEncoding;
  return fn ? CopyText(fn(ServerOf(server), connectionId)) : std::string();
}

En_HP_HttpUpgradeType HpHttpServer::GetUpgradeType(HpServerHandle server, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpServer_GetUpgradeType;
  // Without the entry the request is reported as having no upgrade.
  return fn ? fn(ServerOf(server), connectionId) : HUT_NONE;
}

USHORT HpHttpServer::GetParseErrorCode(HpServerHandle server, HP_CONNID connectionId,
                                       std::string& description) {
  // The description out-parameter is filled through detail::ParseErrorCodeVia along with the
  // returned code.
  return detail::ParseErrorCodeVia(Api().HP_HttpServer_GetParseErrorCode, ServerOf(server),
                                   connectionId, description);
}

std::string HpHttpServer::GetHeader(HpServerHandle server, HP_CONNID connectionId,
                                    const std::string& name) {
  // SendFileRange also calls this method for the Range header and discards the result.
  return detail::ValueByNameVia(Api().HP_HttpServer_GetHeader, ServerOf(server), connectionId,
                                name);
}

bool HpHttpServer::GetHeaders(HpServerHandle server, HP_CONNID connectionId,
                              const std::string& name, std::vector<std::string>& values) {
  return detail::ValuesByNameVia(Api().HP_HttpServer_GetHeaders, ServerOf(server), connectionId,
                                 name, values);
}

bool HpHttpServer::GetAllHeaders(HpServerHandle server, HP_CONNID connectionId,
                                 std::vector<HeaderPair>& headers) {
  return detail::AllPairsVia(Api().HP_HttpServer_GetAllHeaders, ServerOf(server), connectionId,
                             headers);
}

bool HpHttpServer::GetAllHeaderNames(HpServerHandle server, HP_CONNID connectionId,
                                     std::vector<std::string>& names) {
  return detail::AllTextsVia(Api().HP_HttpServer_GetAllHeaderNames, ServerOf(server), connectionId,
                             names);
}

std::string HpHttpServer::GetCookie(HpServerHandle server, HP_CONNID connectionId,
                                    const std::string& name) {
  return detail::ValueByNameVia(Api().HP_HttpServer_GetCookie, ServerOf(server), connectionId,
                                name);
}

bool HpHttpServer::GetAllCookies(HpServerHandle server, HP_CONNID connectionId,
                                 std::vector<HeaderPair>& cookies) {
  return detail::AllPairsVia(Api().HP_HttpServer_GetAllCookies, ServerOf(server), connectionId,
                             cookies);
}

bool HpHttpServer::GetWSMessageState(HpServerHandle server, HP_CONNID connectionId, bool& final,
                                     std::uint8_t& reserved, std::uint8_t& operationCode,
                                     const std::uint8_t*& mask, std::uint64_t& bodyLength,
                                     std::uint64_t& bodyRemain) {
  // All six out-parameters are filled by detail::WsMessageStateVia. mask receives a pointer from
  // the library rather than a copy of the mask bytes.
  return detail::WsMessageStateVia(Api().HP_HttpServer_GetWSMessageState, ServerOf(server),
                                   connectionId, final, reserved, operationCode, mask, bodyLength,
                                   bodyRemain);
}

}  // namespace devtools
