// A started HTTP agent of HPSocket4C.so whose listener records every event, for the
// transport tests. The listener also checks the library's promises: no callback runs
// inside another one or on the test's own thread (tests receive on a caller's thread
// from threads of their own), and OnClose comes once per connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devtools/hpsocket/hp_socket_api.h"

namespace hpsocket4c_test {

// The page WebSocket's upgrade headers, as the core sends them.
inline constexpr const char* kWsKey = "Pu8eTq2LzW5nRc7vKj4mYA==";

struct WsMessage {
  bool final = false;
  BYTE reserved = 0;
  BYTE opCode = 0;
  bool masked = false;
  ULONGLONG headerLength = 0;
  std::vector<BYTE> payload;
  bool stateMatched = false;  // GetWSMessageState inside OnWSMessageComplete agreed
  std::thread::id thread;     // that ran OnWSMessageComplete
};

struct ConnectionLog {
  std::vector<std::string> events;  // event names in order
  int closeCount = 0;
  En_HP_SocketOperation closeOperation = SO_UNKNOWN;
  int closeError = 0;
  std::vector<WsMessage> messages;
  std::string body;  // HTTP body bytes
  WsMessage current;
};

class AgentHarness {
 public:
  // Makes a listener and an agent, registers every routine and starts the agent. With a
  // CA certificate (PEM) it is the HTTPS agent, verifying peers against that CA alone.
  explicit AgentHarness(DWORD workers = 4, const std::string& trustedCaPem = "");
  ~AgentHarness();
  AgentHarness(const AgentHarness&) = delete;
  AgentHarness& operator=(const AgentHarness&) = delete;

  const devtools::HpSocketApi& api;
  HP_HttpAgentListener listener = nullptr;
  HP_HttpAgent agent = nullptr;
  bool secure = false;

  // What OnHandShake does: by default it sends the upgrade request for `path`.
  std::string path = "/devtools/page/ABC";
  bool upgradeOnHandShake = true;
  // OnWSMessageComplete answers HR_ERROR after a close frame, as the core does.
  bool closeOnCloseFrame = true;
  // Called at the end of OnWSMessageComplete (on the worker thread).
  std::function<void(HP_CONNID)> afterMessage;
  // Answers of OnConnect.
  En_HP_HandleResult connectResult = HR_OK;

  HP_CONNID Connect(unsigned short port, const char* host = "127.0.0.1", PVOID extra = nullptr);
  bool SendText(HP_CONNID id, const std::string& text, bool masked = true);
  bool SendUpgradeRequest(HP_CONNID id);

  // Waits until `done` holds for the log of `id` (taken under the lock).
  bool WaitFor(HP_CONNID id, const std::function<bool(const ConnectionLog&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool WaitUpgraded(HP_CONNID id);
  bool WaitClosed(HP_CONNID id);
  bool WaitMessages(HP_CONNID id, size_t count);
  bool WaitConnectionCount(DWORD count);
  ConnectionLog Log(HP_CONNID id);
  int ShutdownCount();
  // Problems the listener saw: nested or inline callbacks, a second OnClose.
  std::vector<std::string> Violations();

  // The listener's routines.
  static En_HP_HandleResult OnPrepareConnect(HP_Agent, HP_CONNID, UINT_PTR);
  static En_HP_HandleResult OnConnect(HP_Agent, HP_CONNID);
  static En_HP_HandleResult OnHandShake(HP_Agent, HP_CONNID);
  static En_HP_HandleResult OnSend(HP_Agent, HP_CONNID, const BYTE*, int);
  static En_HP_HandleResult OnReceive(HP_Agent, HP_CONNID, const BYTE*, int);
  static En_HP_HandleResult OnClose(HP_Agent, HP_CONNID, En_HP_SocketOperation, int);
  static En_HP_HandleResult OnShutdown(HP_Agent);
  static En_HP_HttpParseResult OnMessageBegin(HP_Http, HP_CONNID);
  static En_HP_HttpParseResult OnStatusLine(HP_Http, HP_CONNID, USHORT, LPCSTR);
  static En_HP_HttpParseResult OnHeader(HP_Http, HP_CONNID, LPCSTR, LPCSTR);
  static En_HP_HttpParseResult OnHeadersComplete(HP_Http, HP_CONNID);
  static En_HP_HttpParseResult OnBody(HP_Http, HP_CONNID, const BYTE*, int);
  static En_HP_HttpParseResult OnChunkHeader(HP_Http, HP_CONNID, int);
  static En_HP_HttpParseResult OnChunkComplete(HP_Http, HP_CONNID);
  static En_HP_HttpParseResult OnMessageComplete(HP_Http, HP_CONNID);
  static En_HP_HttpParseResult OnUpgrade(HP_Http, HP_CONNID, En_HP_HttpUpgradeType);
  static En_HP_HttpParseResult OnParseError(HP_Http, HP_CONNID, int, LPCSTR);
  static En_HP_HandleResult OnWSMessageHeader(HP_Http, HP_CONNID, BOOL, BYTE, BYTE, const BYTE*,
                                              ULONGLONG);
  static En_HP_HandleResult OnWSMessageBody(HP_Http, HP_CONNID, const BYTE*, int);
  static En_HP_HandleResult OnWSMessageComplete(HP_Http, HP_CONNID);

 private:
  class Scope;  // marks a callback's run on its thread
  void Record(HP_CONNID id, const std::string& event);
  void Violation(const std::string& what);

  std::thread::id testThread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<HP_CONNID, ConnectionLog> logs_;
  std::vector<std::string> violations_;
  int shutdowns_ = 0;
};

}  // namespace hpsocket4c_test
