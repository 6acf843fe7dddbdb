// The flat C functions of the HTTPS agent: the HTTP agent with TLS on every connection.
#include "libs/hpsocket4c/agent_connection.h"
#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/http_agent.h"

using hpsocket4c::Agent;
using hpsocket4c::AgentListener;

namespace {

// Casts the opaque C handle back to the agent without any check, so the handle must come from
// Create_HP_HttpsAgent.
Agent* AsAgent(HP_Agent handle) {
  return static_cast<Agent*>(handle);
}

// Returns what body returns, or fallback if body throws anything, so no exception leaves a C entry
// point.
template <typename Result, typename Body>
Result Guarded(Result fallback, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

}  // namespace

extern "C" {

HP_HttpAgent Create_HP_HttpsAgent(HP_HttpAgentListener pListener) {
  // A null listener yields a null handle before any agent is built.
  if (!pListener) return nullptr;
  return Guarded<HP_HttpAgent>(
      nullptr, [&] { return new Agent(static_cast<AgentListener*>(pListener), true); });
}

void Destroy_HP_HttpsAgent(HP_HttpAgent pAgent) {
  // Guarded needs a result type, so the lambda returns a dummy 0.
  Guarded(0, [&] {
    delete AsAgent(pAgent);
    return 0;
  });
}

BOOL HP_SSLAgent_SetupSSLContext(HP_SSLAgent pAgent, int iVerifyMode, LPCSTR lpszPemCertFile,
                                 LPCSTR lpszPemKeyFile, LPCSTR lpszKeyPassword,
                                 LPCSTR lpszCAPemCertFileOrPath) {
  if (!pAgent) return FALSE;
  return Guarded(FALSE, [&] {
    // The last argument false tells SetupTls that the strings name files or a directory; the
    // ByMemory variant passes true for PEM text.
    return AsAgent(pAgent)->SetupTls(iVerifyMode, lpszPemCertFile, lpszPemKeyFile, lpszKeyPassword,
                                     lpszCAPemCertFileOrPath, false);
  });
}

BOOL HP_SSLAgent_SetupSSLContextByMemory(HP_SSLAgent pAgent, int iVerifyMode, LPCSTR lpszPemCert,
                                         LPCSTR lpszPemKey, LPCSTR lpszKeyPassword,
                                         LPCSTR lpszCAPemCert) {
  if (!pAgent) return FALSE;
  return Guarded(FALSE, [&] {
    return AsAgent(pAgent)->SetupTls(iVerifyMode, lpszPemCert, lpszPemKey, lpszKeyPassword,
                                     lpszCAPemCert, true);
  });
}

void HP_SSLAgent_CleanupSSLContext(HP_SSLAgent pAgent) {
  if (pAgent) AsAgent(pAgent)->CleanupTls();
}

BOOL HP_SSLAgent_StartSSLHandShake(HP_SSLAgent pAgent, HP_CONNID dwConnID) {
  if (!pAgent) return FALSE;
  return Guarded(FALSE, [&] {
    // An unknown connection ID gives a null result and so FALSE, not an exception.
    auto connection = AsAgent(pAgent)->Find(dwConnID);
    return connection && connection->StartHandShake() ? TRUE : FALSE;
  });
}

void HP_SSLAgent_SetSSLAutoHandShake(HP_SSLAgent pAgent, BOOL bAutoHandShake) {
  // A null handle is ignored here, and the getter reads back FALSE for it.
  if (pAgent) AsAgent(pAgent)->Settings().sslAutoHandShake = bAutoHandShake;
}

BOOL HP_SSLAgent_IsSSLAutoHandShake(HP_SSLAgent pAgent) {
  return pAgent ? AsAgent(pAgent)->Settings().sslAutoHandShake.load() : FALSE;
}

// Session details are not offered.
BOOL HP_SSLAgent_GetSSLSessionInfo(HP_SSLAgent, HP_CONNID, En_HP_SSLSessionInfo, PVOID*) {
  return FALSE;
}

}  // extern "C"
