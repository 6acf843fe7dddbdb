// The local script server: HTTP on 127.0.0.1 through which a local client fetches
// script texts by number and reports their results. The header "cz" names the
// operation ("tjjb" fetch and remove, "jbxx" store the result), the header "id" the
// script's number; every answer has status 200. Off unless the core is started with a
// port above 0; once started it listens until the process ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/hpsocket/hp_http_server.h"
#include "devtools/hpsocket/hp_thread_pool.h"
#include "foundation/text.h"

namespace devtools {

// Limits sized for the one local client on loopback: enough for script texts and
// their results, and few enough connections that idle or slow ones cannot crowd
// the client out or run the process out of descriptors.
struct LocalServerLimits {
  // A request body past this is answered 413 and its connection closed.
  std::uint64_t maxBodyBytes = 16 * 1024 * 1024;
  // A connection that sent nothing for this long is dropped.
  std::uint32_t idleMs = 15000;
  // A connection open for this long is dropped, busy or not: a request on
  // loopback takes milliseconds, so only a client trickling bytes gets there.
  std::uint32_t longestConnectionMs = 120000;
  // Connections beyond this are not accepted.
  std::uint32_t maxConnections = 128;
};

struct LocalScriptRow {
  int32_t id = 0;
  foundation::Bytes script;  // handed to the client byte for byte
  std::string result;        // code page 936; what the client reported
};

// Rows are looked up from the last to the first. Guarded by gLocalScriptLock.
extern std::vector<LocalScriptRow> gLocalScripts;
extern HpHttpServer gHttpServer;
extern std::atomic<HpServerHandle> gLocalServerHandle;
extern std::atomic<int32_t> gLocalServerStarted;

// Makes the server, registers its routines and listens on 127.0.0.1 and
// gLocalServerPort; gLocalServerStarted becomes 1 once it listens. Does nothing once
// a server was made.
void StartLocalServer();

// The listener routines.
En_HP_HandleResult OnLocalAccept(HP_Server sender, HP_CONNID connectionId, UINT_PTR socket);
En_HP_HandleResult OnLocalReceive(HP_Server sender, HP_CONNID connectionId, const BYTE* data,
                                  int length);
En_HP_HandleResult OnLocalClose(HP_Server sender, HP_CONNID connectionId,
                                En_HP_SocketOperation operation, int errorCode);
En_HP_HttpParseResult OnLocalHeadersComplete(HP_Http sender, HP_CONNID connectionId);
En_HP_HttpParseResult OnLocalBody(HP_Http sender, HP_CONNID connectionId, const BYTE* data,
                                  int length);
En_HP_HttpParseResult OnLocalMessageComplete(HP_Http sender, HP_CONNID connectionId);
En_HP_HttpParseResult OnLocalParseError(HP_Http sender, HP_CONNID connectionId, int errorCode,
                                        LPCSTR description);

// The pool's routine for one request; it calls HandleLocalRequest.
void LocalRequestTask(HpSocketTask* task);
// Answers one request. The task carries the request's body (copied when the request
// was complete) and names the connection, whose receiving is held until the answer.
void HandleLocalRequest(HpSocketTask* task);

namespace detail {
// Takes effect for the next server made (connection count) and at once (the rest).
void SetLocalServerLimitsForTesting(const LocalServerLimits& limits);
}  // namespace detail

// The "id" header as a number: leading blanks and a sign, then the digits that follow;
// 0 without digits.
int32_t ParseLocalScriptId(std::string_view text);

}  // namespace devtools
