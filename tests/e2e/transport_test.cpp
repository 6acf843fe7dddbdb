// The transport against a real Chromium: the agent upgrades a connection to a page's
// WebSocket, sends a command as one masked text frame and receives the reply frame.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devtools/hpsocket/hp_http_agent.h"
#include "tests/support/chromium.h"
#include "tests/support/loopback_http.h"

namespace devtools {
namespace {

// State shared by the test thread and the agent's callbacks, all under gMutex. gChanged signals
// each completed message and each close.
std::mutex gMutex;
std::condition_variable gChanged;
HpHttpAgent* gAgent = nullptr;
std::string gPath;
std::string gCurrent;
std::vector<std::string> gMessages;
int gCloses = 0;

// Runs once the connection is made and sends the WebSocket upgrade request for the page path. The
// agent is reached through gAgent, so it must be set before connecting.
En_HP_HandleResult OnHandShake(HP_Agent sender, HP_CONNID id) {
  std::string path;
  {
    std::lock_guard lock(gMutex);
    // The path is copied under the lock so the request is sent without holding it.
    path = gPath;
  }
  gAgent->SendRequest(reinterpret_cast<HpAgentHandle>(sender), id, "GET", path,
                      {{"Upgrade", "websocket"},
                       {"Connection", "Upgrade"},
                       {"Sec-WebSocket-Key", "Pu8eTq2LzW5nRc7vKj4mYA=="},
                       {"Sec-WebSocket-Version", "13"}});
  return HR_OK;
}

// A message may arrive in several pieces, so they are appended until OnComplete.
En_HP_HandleResult OnBody(HP_Http, HP_CONNID, const BYTE* data, int length) {
  std::lock_guard lock(gMutex);
  gCurrent.append(reinterpret_cast<const char*>(data), length);
  return HR_OK;
}

En_HP_HandleResult OnComplete(HP_Http, HP_CONNID) {
  std::lock_guard lock(gMutex);
  gMessages.push_back(std::move(gCurrent));
  // A moved-from string has an unspecified value, so it is cleared before the next message's
  // pieces arrive.
  gCurrent.clear();
  gChanged.notify_all();
  return HR_OK;
}

En_HP_HandleResult OnClose(HP_Agent, HP_CONNID, En_HP_SocketOperation, int) {
  std::lock_guard lock(gMutex);
  ++gCloses;
  gChanged.notify_all();
  return HR_OK;
}

// The page path of the first page target, from "/json/list".
std::string FirstPagePath(int port) {
  testsupport::LoopbackAnswer list =
      testsupport::LoopbackRequest(static_cast<std::uint16_t>(port), "GET", "/json/list");
  const std::string marker = "/devtools/page/";
  size_t start = list.body.find(marker);
  if (list.status != 200 || start == std::string::npos) return {};
  size_t end = list.body.find('"', start);
  return list.body.substr(start, end - start);
}

TEST(Transport, RuntimeEvaluateOverThePageWebSocket) {
  testsupport::Chromium browser;
  ASSERT_TRUE(browser.Start()) << browser.LogTail();
  const std::string path = FirstPagePath(browser.Port());
  ASSERT_FALSE(path.empty());
  {
    std::lock_guard lock(gMutex);
    gPath = path;
  }

  HpHttpAgent agent;
  gAgent = &agent;
  const HpAgentHandle handle = agent.Create();
  ASSERT_GT(handle, 0);
  agent.SetWorkerThreadCount(handle, 200);
  ASSERT_TRUE(agent.Start(handle));
  ASSERT_TRUE(agent.SetOnHandShake(&OnHandShake));
  ASSERT_TRUE(agent.SetOnWSMessageBody(&OnBody));
  ASSERT_TRUE(agent.SetOnWSMessageComplete(&OnComplete));
  ASSERT_TRUE(agent.SetOnClose(&OnClose));

  HP_CONNID id = 0;
  const auto port = static_cast<USHORT>(browser.Port());
  ASSERT_TRUE(agent.Connect(handle, "127.0.0.1", port, id, port));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls for up to 30 s until the upgrade response has been handled.
  while (!agent.IsUpgrade(handle, id) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(agent.IsUpgrade(handle, id)) << agent.GetStatusCode(handle, id);

  const std::string command =
      R"({"id":1,"method":"Runtime.evaluate","params":{"expression":"6*7","returnByValue":true}})";
  // RFC 6455 requires every frame a client sends to be masked.
  const HpWsMask mask{0x5A, 0x3C, 0x96, 0xE1};
  // Sent as a final frame whose opcode 1 marks it as text.
  ASSERT_TRUE(agent.SendWSMessage(
      handle, id, true, 0, 1, &mask,
      std::span(reinterpret_cast<const uint8_t*>(command.data()), command.size())));

  std::string reply;
  {
    std::unique_lock lock(gMutex);
    // Events may arrive before the reply, so the wait looks for the message that starts with id 1.
    ASSERT_TRUE(gChanged.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const auto& message : gMessages) {
        if (message.rfind(R"({"id":1,)", 0) == 0) {
          reply = message;
          return true;
        }
      }
      return false;
    }));
  }
  EXPECT_NE(reply.find(R"("value":42)"), std::string::npos) << reply;

  ASSERT_TRUE(agent.Disconnect(handle, id, true));
  {
    std::unique_lock lock(gMutex);
    // One close is expected after the disconnect, for the one connection made.
    EXPECT_TRUE(gChanged.wait_for(lock, std::chrono::seconds(10), [] { return gCloses == 1; }));
  }
  agent.Destroy(handle);
  agent.DestroyListener();
  // Cleared so no later callback reaches the destroyed agent.
  gAgent = nullptr;
}

}  // namespace
}  // namespace devtools
