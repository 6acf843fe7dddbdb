// Opens a page WebSocket through the core the way a page controller does:
// connect the agent, record the page connection, set the connection's extra
// value, wait for the upgrade, claim a receive slot.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "devtools/core.h"

namespace devtools::testing {

// The page key (the connection id), or 0 when the page could not be opened.
inline int32_t ConnectPage(uint16_t port, const std::string& pagePath, bool claimSlot = true) {
  const HpAgentHandle agent = gAgentHandle.load();
  if (agent <= 0) return 0;
  HP_CONNID connection = 0;
  if (!gHttpAgent.Connect(agent, "127.0.0.1", port, connection, port)) return 0;
  const auto id = static_cast<int32_t>(connection);
  gPageConnections.Add(id, id, pagePath, "ws://127.0.0.1:" + std::to_string(port) + pagePath);
  gHttpAgent.SetConnectionExtra(agent, connection, static_cast<std::uintptr_t>(id));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gHttpAgent.IsUpgrade(agent, connection) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!gHttpAgent.IsUpgrade(agent, connection)) {
    gHttpAgent.Disconnect(agent, connection, true);
    gPageConnections.RemoveByConnection(id);
    return 0;
  }
  if (claimSlot) ClaimConnectionSlot(id);
  return id;
}

// Waits until the connection's agent worker reads nothing and would let a
// waiting sender take the receiving (it takes it once and gives it back); a
// command sent on a quiet connection after this is read by its own sender.
// False when that did not happen within 20 s.
inline bool WaitUntilReceivingIdle(int32_t connectionId) {
  const HpAgentHandle agent = gAgentHandle.load();
  const auto connection = static_cast<HP_CONNID>(connectionId);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!gHttpAgent.TakeReceive(agent, connection)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return gHttpAgent.ReleaseReceive(agent, connection);
}

}  // namespace devtools::testing
