/*
 * Forwards each HpHttpAgent operation to a function pointer from the HpSocketApi table that Api()
 * supplies, which is either the injected table or the default one. Most methods read their entry
 * first and, when it is null, return a fixed fallback (false, 0, an empty string or a named enum
 * value) instead of calling. AgentOf turns the integer agent handle back into the library's agent
 * pointer, and BOOL results become bool by comparing with FALSE. Listener routines, agent creation
 * and TLS cleanup all rely on the one listener the object makes lazily and keeps in listener_, so
 * CreateListener has to succeed before Create or any routine setter can.
 */
#include "devtools/hpsocket/hp_http_agent.h"

#include "devtools/hpsocket/hp_call_support.h"
#include "platform/fs_path.h"

#include <cstring>

namespace devtools {

namespace {

// The handle is the agent pointer that Create returned, carried as an integer; it is cast back
// unchanged.
HP_HttpAgent AgentOf(HpAgentHandle agent) {
  return reinterpret_cast<HP_HttpAgent>(agent);
}

}  // namespace

using detail::ArrayOrNull;
using detail::BytesOrNull;
using detail::CopyText;
using detail::PairArray;
using detail::TrimAtTerminator;

// ---- connections ----

bool HpHttpAgent::Start(HpAgentHandle agent, std::optional<std::string> bindAddress,
                        bool asyncConnect) {
  // The entry is fetched before any other work, so a missing library function fails the call
  // without building the address.
  auto fn = Api().HP_Agent_Start;
  if (!fn) return false;
  const std::string address = bindAddress ? *bindAddress : std::string("0.0.0.0");
  return fn(AgentOf(agent), address.empty() ? nullptr : address.c_str(), asyncConnect) != FALSE;
}

bool HpHttpAgent::Stop(HpAgentHandle agent) {
  auto fn = Api().HP_Agent_Stop;
  // Short-circuit: a missing function yields false without being called. The plain forwarders
  // below all follow the same pattern.
  return fn && fn(AgentOf(agent)) != FALSE;
}

bool HpHttpAgent::Connect(HpAgentHandle agent, const std::string& remoteAddress, USHORT port,
                          HP_CONNID& connectionId, std::uintptr_t extra, const char* localAddress,
                          USHORT localPort) {
  // The library takes the local port before the local address, which is the reverse of this
  // method's parameter order. The new connection's id comes back through the pointer to
  // connectionId, which is left unchanged when the entry is missing.
  auto fn = Api().HP_Agent_ConnectWithExtraAndLocalAddressPort;
  // extra travels as the library's pointer-sized PVOID, so any uintptr_t value fits without loss.
  return fn && fn(AgentOf(agent), remoteAddress.c_str(), port, &connectionId,
                  reinterpret_cast<PVOID>(extra), localPort, localAddress) != FALSE;
}

bool HpHttpAgent::Send(HpAgentHandle agent, HP_CONNID connectionId, const std::uint8_t* buffer,
                       int length) {
  auto fn = Api().HP_Agent_Send;
  return fn && fn(AgentOf(agent), connectionId, buffer, length) != FALSE;
}

bool HpHttpAgent::SendBytes(HpAgentHandle agent, HP_CONNID connectionId,
                            std::span<const std::uint8_t> bytes) {
  // The library's length is an int, so spans over INT32_MAX bytes are refused rather than
  // truncated. For example, a 3 GiB span returns false without sending anything.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  // An empty span is passed through BytesOrNull with a length of 0.
  return Send(agent, connectionId, BytesOrNull(bytes), static_cast<int>(bytes.size()));
}

bool HpHttpAgent::SendPart(HpAgentHandle agent, HP_CONNID connectionId, const std::uint8_t* buffer,
                           int length, int offset) {
  // offset is forwarded as is; nothing here checks buffer, length and offset against each other.
  auto fn = Api().HP_Agent_SendPart;
  return fn && fn(AgentOf(agent), connectionId, buffer, length, offset) != FALSE;
}

bool HpHttpAgent::SendPackets(HpAgentHandle agent, HP_CONNID connectionId,
                              std::vector<HpPacket>& packets) {
  // The packet vector is handed on by non-const reference to detail::SendPacketsVia, together with
  // the raw entry, whether or not that entry is present.
  return detail::SendPacketsVia(Api().HP_Agent_SendPackets, AgentOf(agent), connectionId, packets);
}

bool HpHttpAgent::Disconnect(HpAgentHandle agent, HP_CONNID connectionId, bool force) {
  auto fn = Api().HP_Agent_Disconnect;
  return fn && fn(AgentOf(agent), connectionId, force) != FALSE;
}

bool HpHttpAgent::DisconnectLongConnections(HpAgentHandle agent, DWORD periodMs, bool force) {
  // periodMs and force are forwarded unchanged to the library.
  auto fn = Api().HP_Agent_DisconnectLongConnections;
  return fn && fn(AgentOf(agent), periodMs, force) != FALSE;
}

bool HpHttpAgent::DisconnectSilenceConnections(HpAgentHandle agent, DWORD periodMs, bool force) {
  auto fn = Api().HP_Agent_DisconnectSilenceConnections;
  return fn && fn(AgentOf(agent), periodMs, force) != FALSE;
}

bool HpHttpAgent::SetConnectionExtra(HpAgentHandle agent, HP_CONNID connectionId,
                                     std::uintptr_t extra) {
  auto fn = Api().HP_Agent_SetConnectionExtra;
  return fn && fn(AgentOf(agent), connectionId, reinterpret_cast<PVOID>(extra)) != FALSE;
}

bool HpHttpAgent::GetConnectionExtra(HpAgentHandle agent, HP_CONNID connectionId,
                                     std::uintptr_t& extra) {
  // Delegates to detail::ConnectionExtraVia with the raw entry; extra is passed on by reference.
  return detail::ConnectionExtraVia(Api().HP_Agent_GetConnectionExtra, AgentOf(agent), connectionId,
                                    extra);
}

bool HpHttpAgent::HasStarted(HpAgentHandle agent) {
  auto fn = Api().HP_Agent_HasStarted;
  return fn && fn(AgentOf(agent)) != FALSE;
}

En_HP_ServiceState HpHttpAgent::GetState(HpAgentHandle agent) {
  auto fn = Api().HP_Agent_GetState;
  // Without the function the agent reports SS_STOPPED, so code that polls the state treats a
  // missing library as stopped.
  return fn ? fn(AgentOf(agent)) : SS_STOPPED;
}

DWORD HpHttpAgent::GetConnectionCount(HpAgentHandle agent) {
  auto fn = Api().HP_Agent_GetConnectionCount;
  // Returns 0 both when the function is absent and when there are no connections; the two cases
  // cannot be told apart.
  return fn ? fn(AgentOf(agent)) : 0;
}

bool HpHttpAgent::GetAllConnectionIDs(HpAgentHandle agent, std::vector<HP_CONNID>& ids) {
  return detail::ConnectionIdsVia(Api().HP_Agent_GetAllConnectionIDs, AgentOf(agent), ids);
}

bool HpHttpAgent::GetConnectPeriod(HpAgentHandle agent, HP_CONNID connectionId, DWORD& periodMs) {
  auto fn = Api().HP_Agent_GetConnectPeriod;
  // periodMs is written only through the library call, so when the function is missing it keeps
  // the caller's value.
  return fn && fn(AgentOf(agent), connectionId, &periodMs) != FALSE;
}

bool HpHttpAgent::GetSilencePeriod(HpAgentHandle agent, HP_CONNID connectionId, DWORD& periodMs) {
  auto fn = Api().HP_Agent_GetSilencePeriod;
  return fn && fn(AgentOf(agent), connectionId, &periodMs) != FALSE;
}

bool HpHttpAgent::GetLocalAddress(HpAgentHandle agent, HP_CONNID connectionId, std::string& address,
                                  USHORT& port) {
  auto fn = Api().HP_Agent_GetLocalAddress;
  if (!fn) return false;
  // A fixed 50-character buffer filled with spaces. length tells the library that size and is
  // passed by pointer so the library can report back through it.
  std::string buffer(50, ' ');
  int length = 50;
  // This is a single pass: unlike the remote address below, no second call is made with a larger
  // buffer.
  const bool found = fn(AgentOf(agent), connectionId, buffer.data(), &length, &port) != FALSE;
  // On failure the address is cleared rather than left holding the space-filled buffer. On success
  // the buffer goes through TrimAtTerminator.
  address = found ? TrimAtTerminator(std::move(buffer)) : std::string();
  return found;
}

namespace {

// Binds agent, connection id and port into a two-argument buffer callback, so
// detail::TwoPassAddress can call the library with buffers of its own choosing. port is captured
// by reference, so each library call writes straight into the caller's port.
template <typename Fn>
bool TwoPassAddress(Fn* fn, HP_HttpAgent agent, HP_CONNID connectionId, std::string& text,
                    USHORT& port) {
  // A missing library function returns false before the helper runs, leaving text and port
  // untouched.
  if (!fn) return false;
  return detail::TwoPassAddress(
      [&](char* buffer, int* length) { return fn(agent, connectionId, buffer, length, &port); },
      text);
}

}  // namespace

bool HpHttpAgent::GetRemoteAddress(HpAgentHandle agent, HP_CONNID connectionId,
                                   std::string& address, USHORT& port) {
  return TwoPassAddress(Api().HP_Agent_GetRemoteAddress, AgentOf(agent), connectionId, address,
                        port);
}

bool HpHttpAgent::GetRemoteHost(HpAgentHandle agent, HP_CONNID connectionId, std::string& host,
                                USHORT& port) {
  // Same path as GetRemoteAddress, using the host entry in place of the address entry.
  return TwoPassAddress(Api().HP_Agent_GetRemoteHost, AgentOf(agent), connectionId, host, port);
}

En_HP_SocketError HpHttpAgent::GetLastError(HpAgentHandle agent) {
  auto fn = Api().HP_Agent_GetLastError;
  // A missing function reports SE_OK, so a missing library is never mistaken for a socket error
  // here.
  return fn ? fn(AgentOf(agent)) : SE_OK;
}

std::string HpHttpAgent::GetLastErrorDesc(HpAgentHandle agent) {
  auto fn = Api().HP_Agent_GetLastErrorDesc;
  // CopyText copies the library's text into an owned string before returning.
  return fn ? CopyText(fn(AgentOf(agent))) : std::string();
}

bool HpHttpAgent::GetPendingDataLength(HpAgentHandle agent, HP_CONNID connectionId, int& pending) {
  auto fn = Api().HP_Agent_GetPendingDataLength;
  // pending is written only through the library call, so it keeps the caller's value when the
  // function is missing.
  return fn && fn(AgentOf(agent), connectionId, &pending) != FALSE;
}

// ---- settings ----

#define QVK_SETTER(Name, Type)                                      \
  void HpHttpAgent::Name(HpAgentHandle agent, Type value) {         \
    if (auto fn = Api().HP_Agent_##Name) fn(AgentOf(agent), value); \
  }
// Getters return Type{} when the entry is absent: 0 for DWORD and the zero value for the enum
// types.
#define QVK_GETTER(Name, Type)                  \
  Type HpHttpAgent::Name(HpAgentHandle agent) { \
    auto fn = Api().HP_Agent_##Name;            \
    return fn ? fn(AgentOf(agent)) : Type{};    \
  }

// Setters ignore a missing entry and give no sign of it. A value set without the library is
// therefore read back by the matching getter as its fallback, not as the value that was set.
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

void HpHttpAgent::SetMarkSilence(HpAgentHandle agent, bool markSilence) {
  // Does nothing when the function is absent, like the macro setters.
  if (auto fn = Api().HP_Agent_SetMarkSilence) fn(AgentOf(agent), markSilence);
}

bool HpHttpAgent::IsMarkSilence(HpAgentHandle agent) {
  auto fn = Api().HP_Agent_IsMarkSilence;
  return fn && fn(AgentOf(agent)) != FALSE;
}

bool HpHttpAgent::IsSecure(HpAgentHandle agent) {
  // Returns false both when the agent is not secure and when the function is absent.
  auto fn = Api().HP_Agent_IsSecure;
  return fn && fn(AgentOf(agent)) != FALSE;
}

// ---- TLS ----

bool HpHttpAgent::SetupSSLContext(HpAgentHandle agent, int verifyMode, const char* certificateFile,
                                  const char* keyFile, const char* keyPassword,
                                  const char* caFileOrPath) {
  // File names and the password go to the library as given, with no code-page conversion (unlike
  // SendLocalFile). Null pointers also pass through unchanged.
  auto fn = Api().HP_SSLAgent_SetupSSLContext;
  return fn && fn(AgentOf(agent), verifyMode, certificateFile, keyFile, keyPassword,
                  caFileOrPath) != FALSE;
}

bool HpHttpAgent::SetupSSLContextByMemory(HpAgentHandle agent, int verifyMode,
                                          const char* certificate, const char* key,
                                          const char* keyPassword, const char* caCertificate) {
  // Same argument flow as SetupSSLContext; only the library entry differs.
  auto fn = Api().HP_SSLAgent_SetupSSLContextByMemory;
  return fn &&
         fn(AgentOf(agent), verifyMode, certificate, key, keyPassword, caCertificate) != FALSE;
}

bool HpHttpAgent::CleanupSSLContext(HpAgentHandle agent) {
  // Returns false until this object has made its listener. Create and the routine setters make it,
  // so cleanup only takes effect after one of them.
  if (!listener_) return false;
  auto fn = Api().HP_SSLAgent_CleanupSSLContext;
  if (!fn) return false;
  // Any result of the library call is ignored; reaching the call counts as success.
  fn(AgentOf(agent));
  return true;
}

bool HpHttpAgent::StartSSLHandShake(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_SSLAgent_StartSSLHandShake;
  return fn && fn(AgentOf(agent), connectionId) != FALSE;
}

void HpHttpAgent::SetSSLAutoHandShake(HpAgentHandle agent, bool autoHandShake) {
  if (auto fn = Api().HP_SSLAgent_SetSSLAutoHandShake) fn(AgentOf(agent), autoHandShake);
}

bool HpHttpAgent::IsSSLAutoHandShake(HpAgentHandle agent) {
  auto fn = Api().HP_SSLAgent_IsSSLAutoHandShake;
  return fn && fn(AgentOf(agent)) != FALSE;
}

bool HpHttpAgent::GetSSLSessionInfo(HpAgentHandle agent, HP_CONNID connectionId,
                                    En_HP_SSLSessionInfo info, void*& value) {
  auto fn = Api().HP_SSLAgent_GetSSLSessionInfo;
  // The library fills value through &value; what it holds depends on info.
  return fn && fn(AgentOf(agent), connectionId, info, &value) != FALSE;
}

bool HpHttpAgent::IsPauseReceive(HpAgentHandle agent, HP_CONNID connectionId, bool& paused) {
  return detail::PauseReceiveStateVia(Api().HP_Agent_IsPauseReceive, AgentOf(agent), connectionId,
                                      paused);
}

bool HpHttpAgent::IsConnected(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_Agent_IsConnected;
  return fn && fn(AgentOf(agent), connectionId) != FALSE;
}

bool HpHttpAgent::PauseReceive(HpAgentHandle agent, HP_CONNID connectionId, bool pause) {
  auto fn = Api().HP_Agent_PauseReceive;
  return fn && fn(AgentOf(agent), connectionId, pause) != FALSE;
}

bool HpHttpAgent::TakeReceive(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_Agent_TakeReceive;
  return fn && fn(AgentOf(agent), connectionId) != FALSE;
}

int HpHttpAgent::ReceiveOnCaller(HpAgentHandle agent, HP_CONNID connectionId, DWORD waitMs) {
  auto fn = Api().HP_Agent_ReceiveOnCaller;
  // Returns CRR_ENDED when the function is absent, so a caller's receive loop that stops on that
  // result also stops here.
  return fn ? fn(AgentOf(agent), connectionId, waitMs) : CRR_ENDED;
}

bool HpHttpAgent::ReleaseReceive(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_Agent_ReleaseReceive;
  return fn && fn(AgentOf(agent), connectionId) != FALSE;
}

void HpHttpAgent::WakeReceivers(HpAgentHandle agent) {
  // No result is returned, so a missing function goes unnoticed.
  if (auto fn = Api().HP_Agent_WakeReceivers) fn(AgentOf(agent));
}

// ---- listener and creation ----

template <typename Fn, typename Routine>
bool HpHttpAgent::SetListenerRoutine(Fn* setter, Routine routine) {
  // The listener is made first, even when setter is null, so a failed setter lookup still leaves
  // listener_ in place.
  HP_HttpAgentListener listener = CreateListener();
  if (!listener || !setter) return false;
  // The routine is attached to the object's single listener, which Create hands to every agent it
  // makes.
  setter(listener, routine);
  return true;
}

// Each SetOn method pairs with the library's HP_Set_FN_HttpAgent_ entry of the same event. Adding
// an event needs both that table entry and a declaration in the class.
#define QVK_LISTENER_SETTER(Event)                                         \
  bool HpHttpAgent::Set##Event(HP_FN_HttpAgent_##Event routine) {          \
    return SetListenerRoutine(Api().HP_Set_FN_HttpAgent_##Event, routine); \
  }

QVK_LISTENER_SETTER(OnPrepareConnect)
QVK_LISTENER_SETTER(OnConnect)
QVK_LISTENER_SETTER(OnHandShake)
QVK_LISTENER_SETTER(OnSend)
QVK_LISTENER_SETTER(OnReceive)
QVK_LISTENER_SETTER(OnClose)
QVK_LISTENER_SETTER(OnShutdown)
QVK_LISTENER_SETTER(OnMessageBegin)
QVK_LISTENER_SETTER(OnStatusLine)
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

HP_HttpAgentListener HpHttpAgent::CreateListener() {
  // Cached: later calls return the same listener. A failed creation leaves listener_ null, so the
  // next call tries again.
  if (listener_) return listener_;
  auto fn = Api().Create_HP_HttpAgentListener;
  if (!fn) return nullptr;
  listener_ = fn();
  return listener_;
}

void HpHttpAgent::DestroyListener() {
  if (!listener_) return;
  // listener_ is cleared even when the destroy function is absent, so the next CreateListener
  // makes a fresh one.
  if (auto fn = Api().Destroy_HP_HttpAgentListener) fn(listener_);
  listener_ = nullptr;
}

HpAgentHandle HpHttpAgent::Create(bool isHttps) {
  HP_HttpAgentListener listener = CreateListener();
  // -1 marks a missing listener, distinct from 0 for a missing create function. For example, no
  // Create_HP_HttpAgentListener entry gives -1, while isHttps with no Create_HP_HttpsAgent entry
  // gives 0.
  if (!listener) return -1;
  // isHttps picks the create entry; Destroy must be given the same flag to reach the matching
  // destroy entry.
  auto fn = isHttps ? Api().Create_HP_HttpsAgent : Api().Create_HP_HttpAgent;
  if (!fn) return 0;
  // The library's agent pointer is returned as an integer handle, which AgentOf casts back.
  return reinterpret_cast<HpAgentHandle>(fn(listener));
}

void HpHttpAgent::Destroy(HpAgentHandle agent, bool isHttps) {
  // A handle of 0 returns at once, without looking up a destroy entry.
  if (agent == 0) return;
  auto fn = isHttps ? Api().Destroy_HP_HttpsAgent : Api().Destroy_HP_HttpAgent;
  if (fn) fn(AgentOf(agent));
}

// ---- HTTP requests ----

bool HpHttpAgent::SendRequest(HpAgentHandle agent, HP_CONNID connectionId,
                              const std::string& method, const std::string& path,
                              const std::vector<HeaderPair>& headers,
                              std::span<const std::uint8_t> body) {
  auto fn = Api().HP_HttpAgent_SendRequest;
  // Both checks run before the header conversion, so a refused call builds no pairs. The body
  // limit exists because the body length reaches the library as an int.
  if (!fn || body.size() > static_cast<size_t>(INT32_MAX)) return false;
  // pairs stays alive until the call returns, because the library reads the array that ArrayOrNull
  // derives from it.
  const auto pairs = PairArray(headers);
  return fn(AgentOf(agent), connectionId, method.c_str(), path.c_str(), ArrayOrNull(pairs),
            static_cast<int>(pairs.size()), BytesOrNull(body),
            static_cast<int>(body.size())) != FALSE;
}

bool HpHttpAgent::SendLocalFile(HpAgentHandle agent, HP_CONNID connectionId,
                                const std::string& fileName, const std::string& method,
                                const std::string& path, const std::vector<HeaderPair>& headers) {
  auto fn = Api().HP_HttpAgent_SendLocalFile;
  if (!fn) return false;
  const auto pairs = PairArray(headers);
  // Only the file name goes through platform::FsPath; method, path and header texts are passed
  // exactly as the caller gave them. The temporary path object lives to the end of the full
  // expression, so its c_str() stays valid for the whole call.
  return fn(AgentOf(agent), connectionId, platform::FsPath(fileName).c_str(), method.c_str(),
            path.c_str(), ArrayOrNull(pairs), static_cast<int>(pairs.size())) != FALSE;
}

namespace {

// Shared by the body-carrying methods. Each of their entries takes path, header array and count,
// then a body pointer and int length, with no method argument because the entry itself fixes the
// method.
template <typename Fn>
bool SendWithBody(Fn* fn, HP_HttpAgent agent, HP_CONNID connectionId, const std::string& path,
                  const std::vector<HeaderPair>& headers, std::span<const std::uint8_t> body) {
  if (!fn || body.size() > static_cast<size_t>(INT32_MAX)) return false;
  const auto pairs = PairArray(headers);
  return fn(agent, connectionId, path.c_str(), ArrayOrNull(pairs), static_cast<int>(pairs.size()),
            BytesOrNull(body), static_cast<int>(body.size())) != FALSE;
}

// Shared by the header-only methods, whose entries take path, header array and count and nothing
// more.
template <typename Fn>
bool SendWithoutBody(Fn* fn, HP_HttpAgent agent, HP_CONNID connectionId, const std::string& path,
                     const std::vector<HeaderPair>& headers) {
  if (!fn) return false;
  const auto pairs = PairArray(headers);
  return fn(agent, connectionId, path.c_str(), ArrayOrNull(pairs),
            static_cast<int>(pairs.size())) != FALSE;
}

}  // namespace

// Each Name has to match an HP_HttpAgent_ entry whose signature fits SendWithBody, or the
// expansion will not compile.
#define QVK_BODY_REQUEST(Name)                                                                  \
  bool HpHttpAgent::Name(HpAgentHandle agent, HP_CONNID connectionId, const std::string& path,  \
                         const std::vector<HeaderPair>& headers,                                \
                         std::span<const std::uint8_t> body) {                                  \
    return SendWithBody(Api().HP_HttpAgent_##Name, AgentOf(agent), connectionId, path, headers, \
                        body);                                                                  \
  }
// Each Name has to match an HP_HttpAgent_ entry whose signature fits SendWithoutBody.
#define QVK_PLAIN_REQUEST(Name)                                                                \
  bool HpHttpAgent::Name(HpAgentHandle agent, HP_CONNID connectionId, const std::string& path, \
                         const std::vector<HeaderPair>& headers) {                             \
    return SendWithoutBody(Api().HP_HttpAgent_##Name, AgentOf(agent), connectionId, path,      \
                           headers);                                                           \
  }

// SendPost, SendPut and SendPatch carry a body; the six below send headers only.
QVK_BODY_REQUEST(SendPost)
QVK_BODY_REQUEST(SendPut)
QVK_BODY_REQUEST(SendPatch)
QVK_PLAIN_REQUEST(SendGet)
QVK_PLAIN_REQUEST(SendDelete)
QVK_PLAIN_REQUEST(SendHead)
QVK_PLAIN_REQUEST(SendTrace)
QVK_PLAIN_REQUEST(SendOptions)
QVK_PLAIN_REQUEST(SendConnect)

#undef QVK_BODY_REQUEST
#undef QVK_PLAIN_REQUEST

bool HpHttpAgent::SendChunkData(HpAgentHandle agent, HP_CONNID connectionId,
                                std::span<const std::uint8_t> data, int length,
                                const char* extensions) {
  auto fn = Api().HP_HttpAgent_SendChunkData;
  // A length beyond the data would make the library read past it.
  if (!fn || (length > 0 && static_cast<size_t>(length) > data.size())) return false;
  // A length of 0 or below reaches the library unchanged. With a 4-byte span, a length of 10 is
  // refused by the check above, while a length of 4 proceeds.
  return fn(AgentOf(agent), connectionId, BytesOrNull(data), length, extensions) != FALSE;
}

bool HpHttpAgent::SendWSMessage(HpAgentHandle agent, HP_CONNID connectionId, bool final,
                                std::uint8_t reserved, std::uint8_t operationCode,
                                const HpWsMask* mask, std::span<const std::uint8_t> data,
                                std::uint64_t bodyLength) {
  auto fn = Api().HP_HttpAgent_SendWSMessage;
  // Only the size of data is bounded; bodyLength is passed unchanged as a 64-bit value.
  if (!fn || data.size() > static_cast<size_t>(INT32_MAX)) return false;
  // mask->data() points at the four mask bytes, and a null mask becomes a null pointer.
  return fn(AgentOf(agent), connectionId, final, reserved, operationCode,
            mask ? mask->data() : nullptr, BytesOrNull(data), static_cast<int>(data.size()),
            bodyLength) != FALSE;
}

bool HpHttpAgent::StartHttp(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpAgent_StartHttp;
  return fn && fn(AgentOf(agent), connectionId) != FALSE;
}

void HpHttpAgent::SetHttpAutoStart(HpAgentHandle agent, bool autoStart) {
  if (auto fn = Api().HP_HttpAgent_SetHttpAutoStart) fn(AgentOf(agent), autoStart);
}

bool HpHttpAgent::IsHttpAutoStart(HpAgentHandle agent) {
  auto fn = Api().HP_HttpAgent_IsHttpAutoStart;
  return fn && fn(AgentOf(agent)) != FALSE;
}

USHORT HpHttpAgent::GetStatusCode(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpAgent_GetStatusCode;
  // 0 is not an HTTP status code, so it marks a missing function without overlapping any real
  // status.
  return fn ? fn(AgentOf(agent), connectionId) : 0;
}

void HpHttpAgent::SetLocalVersion(HpAgentHandle agent, En_HP_HttpVersion version) {
  if (auto fn = Api().HP_HttpAgent_SetLocalVersion) fn(AgentOf(agent), version);
}

En_HP_HttpVersion HpHttpAgent::GetLocalVersion(HpAgentHandle agent) {
  auto fn = Api().HP_HttpAgent_GetLocalVersion;
  // HV_1_1 is reported when the function is absent.
  return fn ? fn(AgentOf(agent)) : HV_1_1;
}

bool HpHttpAgent::IsUpgrade(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpAgent_IsUpgrade;
  return fn && fn(AgentOf(agent), connectionId) != FALSE;
}

bool HpHttpAgent::IsKeepAlive(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpAgent_IsKeepAlive;
  return fn && fn(AgentOf(agent), connectionId) != FALSE;
}

USHORT HpHttpAgent::GetVersion(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpAgent_GetVersion;
  return fn ? fn(AgentOf(agent), connectionId) : 0;
}

std::uint64_t HpHttpAgent::GetContentLength(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpAgent_GetContentLength;
  // Returns 0 both for a missing function and for an empty body.
  return fn ? fn(AgentOf(agent), connectionId) : 0;
}

std::string HpHttpAgent::GetContentType(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpAgent_GetContentType;
  // Empty when the function is absent; otherwise CopyText copies the library's text into an owned
  // string.
  return fn ? CopyText(fn(AgentOf(agent), connectionId)) : std::string();
}

std::string HpHttpAgent::GetContentEncoding(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpAgent_GetContentEncoding;
  return fn ? CopyText(fn(AgentOf(agent), connectionId)) : std::string();
}

std::string HpHttpAgent::GetTransferEncoding(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpAgent_GetTransferEncoding;
  return fn ? CopyText(fn(AgentOf(agent), connectionId)) : std::string();
}

En_HP_HttpUpgradeType HpHttpAgent::GetUpgradeType(HpAgentHandle agent, HP_CONNID connectionId) {
  auto fn = Api().HP_HttpAgent_GetUpgradeType;
  // HUT_NONE is reported when the function is absent.
  return fn ? fn(AgentOf(agent), connectionId) : HUT_NONE;
}

USHORT HpHttpAgent::GetParseErrorCode(HpAgentHandle agent, HP_CONNID connectionId,
                                      std::string& description) {
  // description is handed by reference to detail::ParseErrorCodeVia along with the raw entry.
  return detail::ParseErrorCodeVia(Api().HP_HttpAgent_GetParseErrorCode, AgentOf(agent),
                                   connectionId, description);
}

std::string HpHttpAgent::GetHeader(HpAgentHandle agent, HP_CONNID connectionId,
                                   const std::string& name) {
  // GetHeader and GetCookie share detail::ValueByNameVia; only the library entry differs.
  return detail::ValueByNameVia(Api().HP_HttpAgent_GetHeader, AgentOf(agent), connectionId, name);
}

bool HpHttpAgent::GetHeaders(HpAgentHandle agent, HP_CONNID connectionId, const std::string& name,
                             std::vector<std::string>& values) {
  return detail::ValuesByNameVia(Api().HP_HttpAgent_GetHeaders, AgentOf(agent), connectionId, name,
                                 values);
}

bool HpHttpAgent::GetAllHeaders(HpAgentHandle agent, HP_CONNID connectionId,
                                std::vector<HeaderPair>& headers) {
  // GetAllHeaders and GetAllCookies share detail::AllPairsVia; only the library entry differs.
  return detail::AllPairsVia(Api().HP_HttpAgent_GetAllHeaders, AgentOf(agent), connectionId,
                             headers);
}

bool HpHttpAgent::GetAllHeaderNames(HpAgentHandle agent, HP_CONNID connectionId,
                                    std::vector<std::string>& names) {
  return detail::AllTextsVia(Api().HP_HttpAgent_GetAllHeaderNames, AgentOf(agent), connectionId,
                             names);
}

std::string HpHttpAgent::GetCookie(HpAgentHandle agent, HP_CONNID connectionId,
                                   const std::string& name) {
  return detail::ValueByNameVia(Api().HP_HttpAgent_GetCookie, AgentOf(agent), connectionId, name);
}

bool HpHttpAgent::GetAllCookies(HpAgentHandle agent, HP_CONNID connectionId,
                                std::vector<HeaderPair>& cookies) {
  return detail::AllPairsVia(Api().HP_HttpAgent_GetAllCookies, AgentOf(agent), connectionId,
                             cookies);
}

void HpHttpAgent::SetUseCookie(HpAgentHandle agent, bool useCookie) {
  if (auto fn = Api().HP_HttpAgent_SetUseCookie) fn(AgentOf(agent), useCookie);
}

bool HpHttpAgent::IsUseCookie(HpAgentHandle agent) {
  auto fn = Api().HP_HttpAgent_IsUseCookie;
  return fn && fn(AgentOf(agent)) != FALSE;
}

bool HpHttpAgent::GetWSMessageState(HpAgentHandle agent, HP_CONNID connectionId, bool& final,
                                    std::uint8_t& reserved, std::uint8_t& operationCode,
                                    const std::uint8_t*& mask, std::uint64_t& bodyLength,
                                    std::uint64_t& bodyRemain) {
  // All six outputs go by reference to detail::WsMessageStateVia. mask is received as a pointer,
  // not as a copy of the bytes.
  return detail::WsMessageStateVia(Api().HP_HttpAgent_GetWSMessageState, AgentOf(agent),
                                   connectionId, final, reserved, operationCode, mask, bodyLength,
                                   bodyRemain);
}

}  // namespace devtools
