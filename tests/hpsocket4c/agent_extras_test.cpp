// The agent's less used operations: gathered and partial sends, pausing the receive,
// connection ages, files as request bodies.
#include <gtest/gtest.h>

#include "tests/hpsocket4c/agent_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ws_peer.h"

namespace hpsocket4c_test {
namespace {

using testsupport::SeenRequest;
using testsupport::WsFrame;
using testsupport::WsPeer;

class AgentExtras : public ::testing::Test {
 protected:
  // A connection whose OnHandShake sent nothing yet.
  HP_CONNID Connected() {
    // Leaving the upgrade off lets each test send its own bytes on a fresh connection. Waiting for
    // three events covers prepare, connect and handshake.
    harness.upgradeOnHandShake = false;
    HP_CONNID id = harness.Connect(peer.Port());
    EXPECT_TRUE(
        harness.WaitFor(id, [](const ConnectionLog& log) { return log.events.size() >= 3; }));
    return id;
  }

  WsPeer peer;
  AgentHarness harness;
};

TEST_F(AgentExtras, PacketsArriveAsOneRequestAndPartsFromTheirOffset) {
  // The peer answers with this fixed raw response instead of a WebSocket upgrade.
  peer.SetAnswer(WsPeer::Answer::kRaw, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  HP_CONNID id = Connected();
  std::string line = "GET /gathered HTTP/1.1\r\n";
  std::string host = "Host: x\r\n";
  std::string end = "X-Part: tail\r\n\r\n";
  // Each WSABUF is {length, pointer}. The request line and Host header are sent in one gathered
  // call.
  WSABUF buffers[] = {{static_cast<UINT>(line.size()), reinterpret_cast<BYTE*>(line.data())},
                      {static_cast<UINT>(host.size()), reinterpret_cast<BYTE*>(host.data())}};
  ASSERT_TRUE(harness.api.HP_Agent_SendPackets(harness.agent, id, buffers, 2));
  // Only "X-Part: tail\r\n\r\n" of the padded buffer goes out.
  std::string padded = "junk" + end;
  ASSERT_TRUE(harness.api.HP_Agent_SendPart(harness.agent, id,
                                            reinterpret_cast<const BYTE*>(padded.data()),
                                            static_cast<int>(end.size()), 4));
  auto session = peer.WaitSession(0);
  ASSERT_TRUE(session);
  SeenRequest request;
  // The gathered packets and the part reach the peer as one request.
  ASSERT_TRUE(session->WaitRequest(request));
  EXPECT_EQ(request.target, "/gathered");
  EXPECT_EQ(request.Header("X-Part"), "tail");
  // Starts at -1, so a call that did not write the count fails EXPECT_GE.
  int pending = -1;
  ASSERT_TRUE(harness.api.HP_Agent_GetPendingDataLength(harness.agent, id, &pending));
  EXPECT_GE(pending, 0);
}

TEST_F(AgentExtras, PausedConnectionDeliversNothingUntilResumed) {
  harness.path = "/paused";
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitUpgraded(id));
  auto session = peer.WaitSession(0);
  ASSERT_TRUE(session);
  // The pause comes after the upgrade and before any frame is sent, so both frames arrive while
  // paused.
  ASSERT_TRUE(harness.api.HP_Agent_PauseReceive(harness.agent, id, TRUE));
  BOOL paused = FALSE;
  ASSERT_TRUE(harness.api.HP_Agent_IsPauseReceive(harness.agent, id, &paused));
  EXPECT_TRUE(paused);
  ASSERT_TRUE(session->Send(testsupport::EncodeWsFrame(true, 1, {'a'})));
  ASSERT_TRUE(session->Send(testsupport::EncodeWsFrame(true, 1, {'b'})));
  // 300 ms gives both frames time to arrive. None may be handed to the callbacks while the receive
  // is paused.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(harness.Log(id).messages.size(), 0u);
  ASSERT_TRUE(harness.api.HP_Agent_PauseReceive(harness.agent, id, FALSE));
  // Once resumed, both frames are delivered, in the order they were sent.
  ASSERT_TRUE(harness.WaitMessages(id, 2));
  ConnectionLog log = harness.Log(id);
  EXPECT_EQ(log.messages[0].payload, std::vector<BYTE>{'a'});
  EXPECT_EQ(log.messages[1].payload, std::vector<BYTE>{'b'});
}

TEST_F(AgentExtras, ConnectionAgesAndDisconnectingOldOnes) {
  HP_CONNID id = Connected();
  // The connection has been idle for 30 ms, so both its age and its silence are at least 30 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  DWORD age = 0, silence = 0;
  ASSERT_TRUE(harness.api.HP_Agent_GetConnectPeriod(harness.agent, id, &age));
  ASSERT_TRUE(harness.api.HP_Agent_GetSilencePeriod(harness.agent, id, &silence));
  EXPECT_GE(age, 30u);
  EXPECT_GE(silence, 30u);
  // A limit far above the age leaves it; a limit of 0 closes it.
  ASSERT_TRUE(harness.api.HP_Agent_DisconnectLongConnections(harness.agent, 3600000, TRUE));
  EXPECT_TRUE(harness.api.HP_Agent_IsConnected(harness.agent, id));
  ASSERT_TRUE(harness.api.HP_Agent_DisconnectSilenceConnections(harness.agent, 0, TRUE));
  ASSERT_TRUE(harness.WaitClosed(id));
  EXPECT_EQ(harness.Log(id).closeCount, 1);
}

TEST_F(AgentExtras, LocalFileIsTheRequestBody) {
  testsupport::TempDir folder;
  ASSERT_TRUE(folder.WriteFile("body.bin", "file body"));
  const std::string file = folder.Sub("body.bin");
  HP_CONNID id = Connected();
  const HP_THeader headers[] = {{"Content-Type", "application/octet-stream"}};
  // A missing file is refused.
  EXPECT_FALSE(harness.api.HP_HttpAgent_SendLocalFile(
      harness.agent, id, folder.Sub("missing").c_str(), "PUT", "/upload", headers, 1));
  ASSERT_TRUE(harness.api.HP_HttpAgent_SendLocalFile(harness.agent, id, file.c_str(), "PUT",
                                                     "/upload", headers, 1));
  auto session = peer.WaitSession(0);
  ASSERT_TRUE(session);
  SeenRequest request;
  ASSERT_TRUE(session->WaitRequest(request));
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.body, "file body");
  // "file body" is 9 bytes, so the length header follows the file size.
  EXPECT_EQ(request.Header("Content-Length"), "9");
}

}  // namespace
}  // namespace hpsocket4c_test
