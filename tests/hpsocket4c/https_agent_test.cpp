// The HTTPS agent: the page WebSocket through TLS, with the peer's chain and name
// verified against the authority the agent trusts.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/hpsocket4c/agent_harness.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_front.h"
#include "tests/support/ws_peer.h"

namespace hpsocket4c_test {
namespace {

using testsupport::EncodeWsFrame;
using testsupport::SeenRequest;
using testsupport::WsFrame;
using testsupport::WsPeer;

// True when the exact text appears anywhere in the connection's event list; used to prove that an
// event never fired.
bool HasEvent(const ConnectionLog& log, const std::string& event) {
  return std::find(log.events.begin(), log.events.end(), event) != log.events.end();
}

// The agent trusts only the test authority's certificate; the TLS front presents a certificate
// from that authority and relays to WsPeer on peer.Port().
TEST(HttpsAgent, UpgradesToAWebSocketOverTls) {
  testsupport::TestCa ca;
  ASSERT_FALSE(ca.CertificatePem().empty());
  WsPeer peer;
  testsupport::TlsFront front(peer.Port(), ca.Issue({"IP:127.0.0.1"}));
  ASSERT_NE(front.Port(), 0);
  AgentHarness harness(4, ca.CertificatePem());
  EXPECT_TRUE(harness.api.HP_Agent_IsSecure(harness.agent));

  const HP_CONNID id = harness.Connect(front.Port());
  ASSERT_TRUE(harness.WaitUpgraded(id));
  auto session = peer.WaitSession(0);
  ASSERT_TRUE(session);
  SeenRequest request;
  ASSERT_TRUE(session->WaitRequest(request));
  EXPECT_EQ(request.target, "/devtools/page/ABC");
  EXPECT_EQ(request.Header("Sec-WebSocket-Key"), kWsKey);

  ASSERT_TRUE(harness.SendText(id, R"({"id":1,"method":"Page.enable"})"));
  std::vector<WsFrame> frames;
  ASSERT_TRUE(session->WaitFrames(1, frames));
  // WebSocket client frames are masked, so this shows the payload left the agent as a client frame
  // and the peer unmasked it.
  EXPECT_TRUE(frames[0].masked);
  EXPECT_EQ(std::string(frames[0].payload.begin(), frames[0].payload.end()),
            R"({"id":1,"method":"Page.enable"})");

  const std::string reply = R"({"id":1,"result":{}})";
  ASSERT_TRUE(session->Send(EncodeWsFrame(true, 1, {reply.begin(), reply.end()})));
  ASSERT_TRUE(harness.WaitMessages(id, 1));
  const ConnectionLog log = harness.Log(id);
  EXPECT_EQ(std::string(log.messages[0].payload.begin(), log.messages[0].payload.end()), reply);
  // The handshake is reported only once TLS is up, after the connect.
  const auto connect = std::find(log.events.begin(), log.events.end(), "connect");
  const auto handshake = std::find(log.events.begin(), log.events.end(), "handshake");
  // Iterator order is event order here; a missing connect leaves connect at end(), which fails the
  // check.
  EXPECT_LT(connect, handshake);
  EXPECT_TRUE(harness.Violations().empty());
}

// One front presents a certificate from an authority the agent does not trust, the other a trusted
// certificate that names only a DNS host; each attempt must end at the connect stage.
TEST(HttpsAgent, RefusesPeersItCannotVerify) {
  testsupport::TestCa trusted;
  testsupport::TestCa stranger;
  WsPeer peer;
  testsupport::TlsFront untrusted(peer.Port(), stranger.Issue({"IP:127.0.0.1"}));
  testsupport::TlsFront wrongName(peer.Port(), trusted.Issue({"DNS:elsewhere.test"}));
  AgentHarness harness(4, trusted.CertificatePem());
  for (const auto* front : {&untrusted, &wrongName}) {
    const HP_CONNID id = harness.Connect(front->Port());
    ASSERT_TRUE(harness.WaitClosed(id));
    const ConnectionLog log = harness.Log(id);
    EXPECT_FALSE(HasEvent(log, "handshake"));
    EXPECT_FALSE(HasEvent(log, "upgrade"));
    EXPECT_EQ(log.closeCount, 1);
    // The single close is reported against the connect operation, and the front counts no
    // completed TLS handshake, so no upgrade request could have been relayed.
    EXPECT_EQ(log.closeOperation, SO_CONNECT);
    EXPECT_EQ(front->Handshakes(), 0u);
  }
  // WsPeer never saw a session from either front.
  EXPECT_EQ(peer.SessionCount(), 0u);
  EXPECT_TRUE(harness.Violations().empty());
}

// The agent is created with no TLS setup, so Start fails and the last error names the missing TLS
// environment; the agent is destroyed before the listener it was built with.
TEST(HttpsAgent, DoesNotStartWithoutATlsContext) {
  const auto& api = devtools::DefaultHpSocketApi();
  HP_HttpAgentListener listener = api.Create_HP_HttpAgentListener();
  HP_HttpAgent agent = api.Create_HP_HttpsAgent(listener);
  ASSERT_NE(agent, nullptr);
  EXPECT_FALSE(api.HP_Agent_Start(agent, "0.0.0.0", TRUE));
  EXPECT_EQ(api.HP_Agent_GetLastError(agent), SE_SSL_ENV_NOT_READY);
  api.Destroy_HP_HttpsAgent(agent);
  api.Destroy_HP_HttpAgentListener(listener);
}

}  // namespace
}  // namespace hpsocket4c_test
