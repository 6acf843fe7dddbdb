// Connection life of the HTTP agent: ids and extras, failed connects, disconnects that
// never call back inline, OnClose once, stop.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstring>
#include <set>

#include "tests/hpsocket4c/agent_harness.h"
#include "tests/support/ws_peer.h"

namespace hpsocket4c_test {
namespace {

using testsupport::WsPeer;

// A loopback port with nothing listening on it.
unsigned short ClosedPort() {
  boost::asio::io_context io;
  // Binding to port 0 lets the system pick a free loopback port.
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();  // closed again when the acceptor goes
}

TEST(AgentLifecycle, RefusedConnectReportsOnCloseOnce) {
  AgentHarness harness;
  const unsigned short port = ClosedPort();
  // Even an asynchronous connect hands back an id at once; the refusal comes later, through
  // OnClose.
  HP_CONNID id = harness.Connect(port);
  ASSERT_GE(id, 1u);
  ASSERT_TRUE(harness.WaitClosed(id));
  // Give a stray second report time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ConnectionLog log = harness.Log(id);
  EXPECT_EQ(log.closeCount, 1);
  // The failure is put on the connect step with a nonzero error code, and OnConnect never ran.
  EXPECT_EQ(log.closeOperation, SO_CONNECT);
  EXPECT_NE(log.closeError, 0);
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "connect"), 0);
  EXPECT_FALSE(harness.api.HP_Agent_IsConnected(harness.agent, id));
  ASSERT_TRUE(harness.WaitConnectionCount(0));
  // Once the connection is forgotten its id is unknown, and Disconnect fails.
  EXPECT_FALSE(harness.api.HP_Agent_Disconnect(harness.agent, id, TRUE));
  EXPECT_TRUE(harness.Violations().empty());
}

TEST(AgentLifecycle, IdsAreFreshAndExtrasKept) {
  WsPeer peer;
  AgentHarness harness;
  harness.upgradeOnHandShake = false;
  std::set<HP_CONNID> ids;
  HP_CONNID last = 0;
  for (uintptr_t i = 1; i <= 5; ++i) {
    // Each connection gets its own extra (1000, 2000, up to 5000), so a mix-up between connections
    // shows.
    HP_CONNID id = harness.Connect(peer.Port(), "127.0.0.1", reinterpret_cast<PVOID>(i * 1000));
    EXPECT_GT(id, last);
    // Ids stay within 32 bits, whatever the width of HP_CONNID.
    EXPECT_LE(id, 0xFFFFFFFFu);
    last = id;
    ids.insert(id);
    // The extra is there at once, before any event of the connection.
    PVOID extra = nullptr;
    ASSERT_TRUE(harness.api.HP_Agent_GetConnectionExtra(harness.agent, id, &extra));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(extra), i * 1000);
  }
  for (HP_CONNID id : ids) {
    // Waiting for three events on each id makes sure all five connections are established before
    // they are counted.
    ASSERT_TRUE(
        harness.WaitFor(id, [](const ConnectionLog& log) { return log.events.size() >= 3; }));
  }
  EXPECT_EQ(harness.api.HP_Agent_GetConnectionCount(harness.agent), 5u);
  DWORD count = 0;
  // With a null array the call returns false and puts the needed size in count; the second call
  // fills a vector of exactly that size.
  EXPECT_FALSE(harness.api.HP_Agent_GetAllConnectionIDs(harness.agent, nullptr, &count));
  EXPECT_EQ(count, 5u);
  std::vector<HP_CONNID> listed(count);
  ASSERT_TRUE(harness.api.HP_Agent_GetAllConnectionIDs(harness.agent, listed.data(), &count));
  EXPECT_EQ(std::set<HP_CONNID>(listed.begin(), listed.end()), ids);

  HP_CONNID first = *ids.begin();
  // The extra can be replaced after connecting.
  ASSERT_TRUE(harness.api.HP_Agent_SetConnectionExtra(harness.agent, first,
                                                      reinterpret_cast<PVOID>(uintptr_t{77})));
  PVOID extra = nullptr;
  ASSERT_TRUE(harness.api.HP_Agent_GetConnectionExtra(harness.agent, first, &extra));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(extra), 77u);

  char address[64];
  int length = sizeof address;
  USHORT port = 0;
  ASSERT_TRUE(harness.api.HP_Agent_GetRemoteAddress(harness.agent, first, address, &length, &port));
  EXPECT_STREQ(address, "127.0.0.1");
  EXPECT_EQ(length, 10);
  EXPECT_EQ(port, peer.Port());
  length = 3;  // too small: the needed length comes back
  EXPECT_FALSE(harness.api.HP_Agent_GetLocalAddress(harness.agent, first, address, &length, &port));
  EXPECT_EQ(length, 10);
  length = sizeof address;
  ASSERT_TRUE(harness.api.HP_Agent_GetLocalAddress(harness.agent, first, address, &length, &port));
  EXPECT_STREQ(address, "127.0.0.1");
  // The local port is whatever the system chose, so only nonzero is checked.
  EXPECT_NE(port, 0);
}

TEST(AgentLifecycle, DisconnectNeverCallsBackInlineAndClosesOnce) {
  WsPeer peer;
  AgentHarness harness;
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitUpgraded(id));
  // From the test's thread, three times: one OnClose, on a worker.
  EXPECT_TRUE(harness.api.HP_Agent_Disconnect(harness.agent, id, TRUE));
  // The results of the repeated calls are not checked; they only must not cause a second OnClose
  // or an inline callback.
  harness.api.HP_Agent_Disconnect(harness.agent, id, TRUE);
  harness.api.HP_Agent_Disconnect(harness.agent, id, FALSE);
  ASSERT_TRUE(harness.WaitClosed(id));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(harness.Log(id).closeCount, 1);
  // A local disconnect is put on the SO_CLOSE step.
  EXPECT_EQ(harness.Log(id).closeOperation, SO_CLOSE);
  // front() is only evaluated when the expectation fails, that is, when the list is not empty.
  EXPECT_TRUE(harness.Violations().empty()) << harness.Violations().front();
}

TEST(AgentLifecycle, DisconnectInsideACallbackRunsAfterIt) {
  WsPeer peer;
  AgentHarness harness;
  // Runs inside OnWSMessageComplete on a worker. Disconnecting twice there must not run OnClose
  // inside that callback, which the harness would log as a nested call, and must not close twice.
  harness.afterMessage = [&](HP_CONNID id) {
    harness.api.HP_Agent_Disconnect(harness.agent, id, TRUE);
    harness.api.HP_Agent_Disconnect(harness.agent, id, TRUE);
  };
  // One text frame after the upgrade is what makes OnWSMessageComplete, and with it afterMessage,
  // run.
  peer.SetBytesAfterUpgrade(testsupport::EncodeWsFrame(true, 1, {'x'}));
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitClosed(id));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(harness.Log(id).closeCount, 1);
  EXPECT_TRUE(harness.Violations().empty()) << harness.Violations().front();
}

TEST(AgentLifecycle, PeerCloseAndHandleErrorFromOnConnectEachCloseOnce) {
  WsPeer peer;
  AgentHarness harness;
  HP_CONNID upgraded = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitUpgraded(upgraded));
  // Session 0 belongs to this first connection; the peer closing it must give exactly one OnClose.
  peer.WaitSession(0)->Close();
  ASSERT_TRUE(harness.WaitClosed(upgraded));

  // From here on OnConnect answers HR_ERROR, which closes the connection before OnHandShake can
  // run.
  harness.connectResult = HR_ERROR;
  HP_CONNID refused = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitClosed(refused));
  ConnectionLog log = harness.Log(refused);
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "handshake"), 0);
  // The pause lets any second OnClose arrive before the counts are read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(harness.Log(upgraded).closeCount, 1);
  EXPECT_EQ(harness.Log(refused).closeCount, 1);
}

TEST(AgentLifecycle, StopClosesEveryConnectionThenShutsDown) {
  WsPeer peer;
  AgentHarness harness;
  std::vector<HP_CONNID> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(harness.Connect(peer.Port()));
  for (HP_CONNID id : ids) ASSERT_TRUE(harness.WaitUpgraded(id));
  ASSERT_TRUE(harness.api.HP_Agent_Stop(harness.agent));
  // Read right after Stop with no wait: Stop returns only after every OnClose and the OnShutdown
  // have run.
  for (HP_CONNID id : ids) EXPECT_EQ(harness.Log(id).closeCount, 1);
  EXPECT_EQ(harness.ShutdownCount(), 1);
  EXPECT_FALSE(harness.api.HP_Agent_HasStarted(harness.agent));
  EXPECT_EQ(harness.api.HP_Agent_GetState(harness.agent), SS_STOPPED);
  HP_CONNID id = 0;
  // A stopped agent refuses new connects.
  EXPECT_FALSE(harness.api.HP_Agent_ConnectWithExtraAndLocalAddressPort(
      harness.agent, "127.0.0.1", peer.Port(), &id, nullptr, 0, nullptr));
  // The agent starts again.
  ASSERT_TRUE(harness.api.HP_Agent_Start(harness.agent, nullptr, TRUE));
  // Ids keep rising across a restart.
  HP_CONNID again = harness.Connect(peer.Port());
  EXPECT_GT(again, ids.back());
  EXPECT_TRUE(harness.WaitUpgraded(again));
}

TEST(AgentLifecycle, StoredSettingsReadBack) {
  AgentHarness harness;
  auto& api = harness.api;
  HP_HttpAgent a = harness.agent;
  api.HP_Agent_SetSendPolicy(a, SP_DIRECT);
  api.HP_Agent_SetOnSendSyncPolicy(a, OSSP_RECEIVE);
  api.HP_Agent_SetFreeSocketObjLockTime(a, 11);
  api.HP_Agent_SetFreeSocketObjPool(a, 12);
  api.HP_Agent_SetFreeBufferObjPool(a, 13);
  api.HP_Agent_SetFreeSocketObjHold(a, 14);
  api.HP_Agent_SetFreeBufferObjHold(a, 15);
  api.HP_Agent_SetMaxConnectionCount(a, 16);
  api.HP_Agent_SetWorkerThreadCount(a, 200);
  api.HP_Agent_SetMarkSilence(a, FALSE);
  api.HP_HttpAgent_SetHttpAutoStart(a, FALSE);
  api.HP_HttpAgent_SetLocalVersion(a, HV_1_0);
  api.HP_HttpAgent_SetUseCookie(a, TRUE);
  EXPECT_EQ(api.HP_Agent_GetSendPolicy(a), SP_DIRECT);
  EXPECT_EQ(api.HP_Agent_GetOnSendSyncPolicy(a), OSSP_RECEIVE);
  EXPECT_EQ(api.HP_Agent_GetFreeSocketObjLockTime(a), 11u);
  EXPECT_EQ(api.HP_Agent_GetFreeSocketObjPool(a), 12u);
  EXPECT_EQ(api.HP_Agent_GetFreeBufferObjPool(a), 13u);
  EXPECT_EQ(api.HP_Agent_GetFreeSocketObjHold(a), 14u);
  EXPECT_EQ(api.HP_Agent_GetFreeBufferObjHold(a), 15u);
  EXPECT_EQ(api.HP_Agent_GetMaxConnectionCount(a), 16u);
  EXPECT_EQ(api.HP_Agent_GetWorkerThreadCount(a), 200u);
  EXPECT_FALSE(api.HP_Agent_IsMarkSilence(a));
  EXPECT_FALSE(api.HP_HttpAgent_IsHttpAutoStart(a));
  EXPECT_EQ(api.HP_HttpAgent_GetLocalVersion(a), HV_1_0);
  EXPECT_TRUE(api.HP_HttpAgent_IsUseCookie(a));
  // No CA certificate was given to the constructor, so this is the plain agent.
  EXPECT_FALSE(api.HP_Agent_IsSecure(a));
  EXPECT_EQ(api.HP_Agent_GetLastError(a), SE_OK);
  // The description is non-empty even when there is no error.
  EXPECT_STRNE(api.HP_Agent_GetLastErrorDesc(a), "");
}

TEST(AgentLifecycle, TwoHundredWorkersStartAndStop) {
  WsPeer peer;
  // 200 worker threads, the same count the settings test reads back.
  AgentHarness harness(200);
  HP_CONNID id = harness.Connect(peer.Port());
  EXPECT_TRUE(harness.WaitUpgraded(id));
  EXPECT_TRUE(harness.api.HP_Agent_Stop(harness.agent));
}

}  // namespace
}  // namespace hpsocket4c_test

namespace hpsocket4c_test {
namespace {

TEST(AgentLifecycle, BlockingConnectIsConnectedOnReturnAndFailsWithoutOnClose) {
  WsPeer peer;
  AgentHarness harness;
  ASSERT_TRUE(harness.api.HP_Agent_Stop(harness.agent));
  ASSERT_TRUE(harness.api.HP_Agent_Start(harness.agent, "127.0.0.1", FALSE));
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_GE(id, 1u);
  // Connected as soon as Connect returns, with no wait.
  EXPECT_TRUE(harness.api.HP_Agent_IsConnected(harness.agent, id));
  EXPECT_TRUE(harness.WaitUpgraded(id));

  HP_CONNID refused = 0;
  // A refused connect in this mode fails at the call with SE_CONNECT_SERVER. Unlike the
  // asynchronous case, no OnClose follows.
  EXPECT_FALSE(harness.api.HP_Agent_ConnectWithExtraAndLocalAddressPort(
      harness.agent, "127.0.0.1", ClosedPort(), &refused, nullptr, 0, nullptr));
  EXPECT_EQ(harness.api.HP_Agent_GetLastError(harness.agent), SE_CONNECT_SERVER);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(harness.Log(refused).closeCount, 0);
  // Only the first connection is counted; the refused one left nothing behind.
  EXPECT_EQ(harness.api.HP_Agent_GetConnectionCount(harness.agent), 1u);
}

}  // namespace
}  // namespace hpsocket4c_test
