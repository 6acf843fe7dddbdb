// HpHttpAgent: what it hands the library (checked against stand-in functions) and a
// round trip through the real HPSocket4C.so.
#include "devtools/hpsocket/hp_http_agent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "tests/support/ws_peer.h"

namespace devtools {
namespace {

// ---- stand-ins that record what the wrapper passes ----

struct Calls {
  int listenersMade = 0;
  // When set, FakeCreateListener returns nullptr, so a test can see what Create and the setters do
  // when no listener can be made.
  bool listenerFails = false;
  HP_HttpAgentListener agentListener = nullptr;
  int destroys = 0;
  int cleanups = 0;
  bool startAddressNull = false;
  std::string startAddress;
  // The pointer starts at a non-null address and the count at -1, so a nullptr or 0 seen after a
  // call can only have come from the wrapper; FakeSendRequest reads the array only up to the count
  // it is given.
  const HP_THeader* headerArray = reinterpret_cast<const HP_THeader*>(1);
  int headerCount = -1;
  std::vector<std::pair<std::string, std::string>> headers;
  // The body pointer and length follow the same rule: non-null and -1 until FakeSendRequest
  // overwrites them.
  const BYTE* body = reinterpret_cast<const BYTE*>(1);
  int bodyLength = -1;
  // The mask pointer starts non-null and bodyLen starts at 99, so a nullptr mask and a zero length
  // passed by SendWSMessage are visible.
  const BYTE* mask = reinterpret_cast<const BYTE*>(1);
  ULONGLONG bodyLen = 99;
  int packetCalls = 0;
  std::string localFileName;
  HP_FN_HttpAgent_OnClose onClose = nullptr;
};
// Every fake writes here. SetUp replaces it with a fresh Calls before each fixture test, so no
// test sees another test's counts.
Calls gCalls;
// Only their addresses matter: they give the fakes distinct non-null handles that the tests
// compare results against.
int gListenerObject = 0;
int gAgentObject = 0;

HP_HttpAgentListener FakeCreateListener() {
  ++gCalls.listenersMade;
  // Counts every attempt, including failed ones, so a test can check that the wrapper asked for
  // exactly one listener.
  return gCalls.listenerFails ? nullptr : &gListenerObject;
}
void FakeDestroyListener(HP_HttpAgentListener) {}
HP_HttpAgent FakeCreateAgent(HP_HttpAgentListener listener) {
  gCalls.agentListener = listener;
  return &gAgentObject;
}
void FakeDestroyAgent(HP_HttpAgent) {
  ++gCalls.destroys;
}
void FakeSetOnClose(HP_HttpAgentListener, HP_FN_HttpAgent_OnClose fn) {
  gCalls.onClose = fn;
}
// Records a null address separately from its text, because both a null and an empty string end up
// as "" in startAddress.
BOOL FakeStart(HP_Agent, LPCSTR address, BOOL) {
  gCalls.startAddressNull = address == nullptr;
  gCalls.startAddress = address ? address : "";
  return TRUE;
}
BOOL FakeSendRequest(HP_HttpAgent, HP_CONNID, LPCSTR, LPCSTR, const HP_THeader headers[], int count,
                     const BYTE* body, int length) {
  gCalls.headerArray = headers;
  gCalls.headerCount = count;
  gCalls.headers.clear();
  // Copies the pairs while the array is still valid, so the test can compare their order and
  // content after the call has returned.
  for (int i = 0; i < count; ++i) gCalls.headers.emplace_back(headers[i].name, headers[i].value);
  gCalls.body = body;
  gCalls.bodyLength = length;
  return TRUE;
}
BOOL FakeSendWs(HP_HttpAgent, HP_CONNID, BOOL, BYTE, BYTE, const BYTE mask[4], const BYTE*, int,
                ULONGLONG bodyLen) {
  gCalls.mask = mask;
  gCalls.bodyLen = bodyLen;
  return TRUE;
}
void FakeCleanup(HP_SSLAgent) {
  ++gCalls.cleanups;
}
// Answers only for "Server". Any other name fails, and the test then expects GetHeader to give an
// empty string.
BOOL FakeGetHeader(HP_HttpAgent, HP_CONNID, LPCSTR name, LPCSTR* value) {
  if (std::strcmp(name, "Server") != 0) return FALSE;
  *value = "loopback";
  return TRUE;
}
// Works in two passes. With no array, or a count below what is needed, it writes the needed count
// and fails; given room for 2 it fills both. For an unknown name, needed is 0, so every call fails
// and the count comes back as 0.
BOOL FakeGetHeaders(HP_HttpAgent, HP_CONNID, LPCSTR name, LPCSTR values[], DWORD* count) {
  const bool known = std::strcmp(name, "Set-Cookie") == 0;
  const DWORD needed = known ? 2 : 0;
  if (!values || *count < needed || needed == 0) {
    *count = needed;
    return FALSE;
  }
  values[0] = "a=1";
  values[1] = "b=2";
  *count = 2;
  return TRUE;
}
BOOL FakeGetRemoteAddress(HP_Agent, HP_CONNID, char address[], int* length, USHORT* port) {
  static const char kAddress[] = "127.0.0.1";
  *port = 9222;
  if (!address || *length < 10) {
    *length = 10;
    return FALSE;
  }
  std::memcpy(address, kAddress, 10);
  return TRUE;
}
BOOL FakeSendLocalFile(HP_HttpAgent, HP_CONNID, LPCSTR fileName, LPCSTR, LPCSTR, const HP_THeader[],
                       int) {
  gCalls.localFileName = fileName;
  return TRUE;
}
BOOL FakeSendPackets(HP_Agent, HP_CONNID, const WSABUF[], int) {
  ++gCalls.packetCalls;
  return TRUE;
}

// Points each HpSocketApi entry these tests use at the fakes above. Entries not assigned here keep
// their default-constructed value, and the HTTPS test expects the wrapper to treat them as absent.
class HpHttpAgentCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls = Calls{};
    api.Create_HP_HttpAgentListener = &FakeCreateListener;
    api.Destroy_HP_HttpAgentListener = &FakeDestroyListener;
    api.Create_HP_HttpAgent = &FakeCreateAgent;
    api.Destroy_HP_HttpAgent = &FakeDestroyAgent;
    api.HP_Set_FN_HttpAgent_OnClose = &FakeSetOnClose;
    api.HP_Agent_Start = &FakeStart;
    api.HP_HttpAgent_SendRequest = &FakeSendRequest;
    api.HP_HttpAgent_SendWSMessage = &FakeSendWs;
    api.HP_SSLAgent_CleanupSSLContext = &FakeCleanup;
    api.HP_HttpAgent_GetHeader = &FakeGetHeader;
    api.HP_HttpAgent_GetHeaders = &FakeGetHeaders;
    api.HP_Agent_GetRemoteAddress = &FakeGetRemoteAddress;
    api.HP_Agent_SendPackets = &FakeSendPackets;
    api.HP_HttpAgent_SendLocalFile = &FakeSendLocalFile;
  }

  // A close handler that does nothing; the tests only compare its address.
  static En_HP_HandleResult OnClose(HP_Agent, HP_CONNID, En_HP_SocketOperation, int) {
    return HR_OK;
  }

  HpSocketApi api;
};

// With the listener factory failing, Create gives -1 and never reaches the agent factory. A setter
// called afterwards also fails, because there is no listener to attach it to.
TEST_F(HpHttpAgentCalls, CreateWithoutListenerAnswersMinusOne) {
  gCalls.listenerFails = true;
  HpHttpAgent agent(&api);
  EXPECT_EQ(agent.Create(), -1);
  EXPECT_EQ(gCalls.agentListener, nullptr);
  EXPECT_FALSE(agent.SetOnClose(&OnClose));
}

// A setter called before Create makes the wrapper build the listener at that point. Create then
// reuses it, so only one listener is made and the agent is given that same one.
TEST_F(HpHttpAgentCalls, SetterBeforeCreateMakesTheListenerCreateUses) {
  HpHttpAgent agent(&api);
  ASSERT_TRUE(agent.SetOnClose(&OnClose));
  EXPECT_EQ(gCalls.onClose, &OnClose);
  EXPECT_EQ(agent.Create(), reinterpret_cast<HpAgentHandle>(&gAgentObject));
  EXPECT_EQ(gCalls.listenersMade, 1);
  EXPECT_EQ(gCalls.agentListener, &gListenerObject);
}

// The fixture never sets the HTTPS entries, so Create(true) gives 0 rather than -1. Destroying an
// HTTPS agent then calls nothing, and SetupSSLContext fails.
TEST_F(HpHttpAgentCalls, HttpsAgentMissingFromTheLibraryGivesZero) {
  HpHttpAgent agent(&api);
  EXPECT_EQ(agent.Create(true), 0);
  agent.Destroy(reinterpret_cast<HpAgentHandle>(&gAgentObject), true);  // nothing to call
  EXPECT_EQ(gCalls.destroys, 0);
  EXPECT_FALSE(agent.SetupSSLContext(1, 0, nullptr, nullptr, nullptr, nullptr));
}

// With no address, Start binds to 0.0.0.0. An empty std::string reaches the library as nullptr,
// and any other text is passed through unchanged.
TEST_F(HpHttpAgentCalls, StartBindAddress) {
  HpHttpAgent agent(&api);
  ASSERT_TRUE(agent.Start(1));
  EXPECT_EQ(gCalls.startAddress, "0.0.0.0");
  ASSERT_TRUE(agent.Start(1, std::string()));
  EXPECT_TRUE(gCalls.startAddressNull);
  ASSERT_TRUE(agent.Start(1, std::string("127.0.0.1")));
  EXPECT_EQ(gCalls.startAddress, "127.0.0.1");
}

// With no headers and no body, the library gets nullptr and 0 for both, not pointers into empty
// containers. When headers are given, they arrive in the order they were passed.
TEST_F(HpHttpAgentCalls, SendRequestPassesHeadersInOrderAndNullsWhenEmpty) {
  HpHttpAgent agent(&api);
  ASSERT_TRUE(agent.SendRequest(1, 2, "GET", "/p"));
  EXPECT_EQ(gCalls.headerArray, nullptr);
  EXPECT_EQ(gCalls.headerCount, 0);
  EXPECT_EQ(gCalls.body, nullptr);
  EXPECT_EQ(gCalls.bodyLength, 0);
  const std::vector<uint8_t> body{1, 2, 3};
  ASSERT_TRUE(agent.SendRequest(1, 2, "POST", "/p", {{"A", "1"}, {"B", "2"}}, body));
  EXPECT_EQ(gCalls.headers,
            (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"B", "2"}}));
  EXPECT_EQ(gCalls.bodyLength, 3);
}

// Without a mask the library gets nullptr and a zero body length. With a mask, the pointer is the
// HpWsMask's own storage, not a copy of it.
TEST_F(HpHttpAgentCalls, SendWSMessageMaskAndBodyLength) {
  HpHttpAgent agent(&api);
  ASSERT_TRUE(agent.SendWSMessage(1, 2, true, 0, 1));
  EXPECT_EQ(gCalls.mask, nullptr);
  EXPECT_EQ(gCalls.bodyLen, 0u);
  const HpWsMask mask{0x5A, 0x3C, 0x96, 0xE1};
  ASSERT_TRUE(agent.SendWSMessage(1, 2, true, 0, 1, &mask));
  EXPECT_EQ(gCalls.mask, mask.data());
}

// The fakes succeed only when given enough room. Values ends up holding exactly the two cookies,
// and a failed GetHeaders still empties the stale vector.
TEST_F(HpHttpAgentCalls, HeaderGettersAndTwoPassReads) {
  HpHttpAgent agent(&api);
  EXPECT_EQ(agent.GetHeader(1, 2, "Server"), "loopback");
  EXPECT_EQ(agent.GetHeader(1, 2, "Missing"), "");
  std::vector<std::string> values{"stale"};
  EXPECT_FALSE(agent.GetHeaders(1, 2, "Missing", values));
  EXPECT_TRUE(values.empty());
  EXPECT_TRUE(agent.GetHeaders(1, 2, "Set-Cookie", values));
  EXPECT_EQ(values, (std::vector<std::string>{"a=1", "b=2"}));
  std::string address;
  USHORT port = 0;
  EXPECT_TRUE(agent.GetRemoteAddress(1, 2, address, port));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(port, 9222);
}

// The wrapper converts the path from the program's encoding into the file system's encoding before
// the library sees it; the two literals spell the same name in each.
TEST_F(HpHttpAgentCalls, LocalFileNameReachesTheLibraryInTheFileSystemsCoding) {
  HpHttpAgent agent(&api);
  EXPECT_TRUE(agent.SendLocalFile(1, 2, "/tmp/\xD6\xD0\xCE\xC4.txt", "POST", "/up"));
  EXPECT_EQ(gCalls.localFileName, "/tmp/\xE4\xB8\xAD\xE6\x96\x87.txt");
}

// Destroy(0), and CleanupSSLContext before any listener exists, never reach the library. Once
// CreateListener has run, cleanup is passed through.
TEST_F(HpHttpAgentCalls, DestroyAndCleanupWithoutSomethingToWorkOnCallNothing) {
  HpHttpAgent agent(&api);
  agent.Destroy(0);
  EXPECT_EQ(gCalls.destroys, 0);
  EXPECT_FALSE(agent.CleanupSSLContext(1));
  EXPECT_EQ(gCalls.cleanups, 0);
  agent.CreateListener();
  EXPECT_TRUE(agent.CleanupSSLContext(1));
  EXPECT_EQ(gCalls.cleanups, 1);
}

// Each packet's length is checked against its bytes before the library is called. {5, two bytes}
// fails with zero library calls, and lowering that length to 2 lets the single call through.
// SendChunkData with length 10 over two bytes is refused in the same way.
TEST_F(HpHttpAgentCalls, LengthsBeyondTheBytesAreRefusedBeforeTheLibrary) {
  HpHttpAgent agent(&api);
  std::vector<HpPacket> packets{{3, {1, 2, 3}}, {5, {1, 2}}};
  EXPECT_FALSE(agent.SendPackets(1, 2, packets));
  EXPECT_EQ(gCalls.packetCalls, 0);
  packets[1].length = 2;
  EXPECT_TRUE(agent.SendPackets(1, 2, packets));
  EXPECT_EQ(gCalls.packetCalls, 1);
  const std::vector<uint8_t> data{1, 2};
  EXPECT_FALSE(agent.SendChunkData(1, 2, data, 10));
}

// A binder for a library that does not exist leaves every entry empty, so each wrapper call
// returns its failure value instead of calling through.
TEST(HpHttpAgentLibrary, MissingLibraryGivesEmptyResults) {
  platform::LibraryBinder binder("NoSuchHPSocket4C.so");
  HpSocketApi api(binder);
  HpHttpAgent agent(&api);
  EXPECT_EQ(agent.Create(), -1);
  EXPECT_FALSE(agent.SetOnClose(nullptr));
  HP_CONNID id = 0;
  EXPECT_FALSE(agent.Connect(1, "127.0.0.1", 80, id));
  EXPECT_FALSE(agent.IsConnected(1, 1));
  EXPECT_EQ(agent.GetContentType(1, 1), "");
}

// ---- round trip through the real library ----

std::mutex gMutex;
// The callbacks run on the library's worker threads, so gReceived and gCloses are only touched
// under gMutex, and each change is announced through gChanged.
std::condition_variable gChanged;
std::string gReceived;
int gCloses = 0;
// Lets the plain-function callbacks reach the agent under test. It is set before Connect and
// cleared at the end of the test.
HpHttpAgent* gAgent = nullptr;

// Runs once the TCP connection is up and sends the WebSocket upgrade request on it. IsUpgrade,
// which the test polls, turns true once the upgrade has completed.
En_HP_HandleResult RoundTripOnHandShake(HP_Agent sender, HP_CONNID id) {
  gAgent->SendRequest(reinterpret_cast<HpAgentHandle>(sender), id, "GET", "/devtools/page/X",
                      {{"Upgrade", "websocket"},
                       {"Connection", "Upgrade"},
                       {"Sec-WebSocket-Key", "Pu8eTq2LzW5nRc7vKj4mYA=="},
                       {"Sec-WebSocket-Version", "13"}});
  return HR_OK;
}

// A message body can arrive in several calls, so each piece is appended rather than assigned.
En_HP_HandleResult RoundTripOnBody(HP_Http, HP_CONNID, const BYTE* data, int length) {
  std::lock_guard lock(gMutex);
  gReceived.append(reinterpret_cast<const char*>(data), length);
  return HR_OK;
}

// Ends each message with its opcode, so "ok" followed by a close frame gives "ok|op1|op8".
// Returning HR_ERROR for opcode 8 ends the connection, and that is what lets the test see gCloses
// reach 1.
En_HP_HandleResult RoundTripOnComplete(HP_Http sender, HP_CONNID id) {
  bool final = false;
  uint8_t reserved = 0, opCode = 0;
  const uint8_t* mask = nullptr;
  uint64_t length = 0, remain = 0;
  if (!gAgent->GetWSMessageState(reinterpret_cast<HpAgentHandle>(sender), id, final, reserved,
                                 opCode, mask, length, remain)) {
    return HR_OK;
  }
  std::lock_guard lock(gMutex);
  gReceived += "|op" + std::to_string(opCode);
  gChanged.notify_all();
  return opCode == 8 ? HR_ERROR : HR_OK;
}

// Counts closes; the test waits for exactly one.
En_HP_HandleResult RoundTripOnClose(HP_Agent, HP_CONNID, En_HP_SocketOperation, int) {
  std::lock_guard lock(gMutex);
  ++gCloses;
  gChanged.notify_all();
  return HR_OK;
}

// Connects to a loopback WebSocket peer, sends one masked command, and receives a text frame and a
// close frame through the callbacks. It then checks the connection queries and the teardown order.
TEST(HpHttpAgentLibrary, RoundTripThroughTheProgramsLibrary) {
  testsupport::WsPeer peer;
  HpHttpAgent agent;
  gAgent = &agent;
  const HpAgentHandle handle = agent.Create();
  ASSERT_GT(handle, 0);
  agent.SetWorkerThreadCount(handle, 4);
  ASSERT_TRUE(agent.Start(handle));
  ASSERT_TRUE(agent.SetOnHandShake(&RoundTripOnHandShake));
  ASSERT_TRUE(agent.SetOnWSMessageBody(&RoundTripOnBody));
  ASSERT_TRUE(agent.SetOnWSMessageComplete(&RoundTripOnComplete));
  ASSERT_TRUE(agent.SetOnClose(&RoundTripOnClose));

  HP_CONNID id = 0;
  // The last argument is stored as the connection's extra value. Passing the peer's port lets
  // GetConnectionExtra be checked against a known number below.
  ASSERT_TRUE(agent.Connect(handle, "127.0.0.1", peer.Port(), id, peer.Port()));
  // The handshake runs on worker threads, so the test polls every 5 ms for at most 20 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!agent.IsUpgrade(handle, id) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(agent.IsUpgrade(handle, id));
  std::uintptr_t extra = 0;
  ASSERT_TRUE(agent.GetConnectionExtra(handle, id, extra));
  EXPECT_EQ(extra, peer.Port());
  EXPECT_EQ(agent.GetConnectionCount(handle), 1u);
  std::vector<HP_CONNID> ids;
  EXPECT_TRUE(agent.GetAllConnectionIDs(handle, ids));
  EXPECT_EQ(ids, std::vector<HP_CONNID>{id});
  std::string host;
  USHORT port = 0;
  EXPECT_TRUE(agent.GetRemoteHost(handle, id, host, port));
  EXPECT_EQ(host, "127.0.0.1");
  std::string local;
  EXPECT_TRUE(agent.GetLocalAddress(handle, id, local, port));
  EXPECT_EQ(local, "127.0.0.1");
  std::vector<HeaderPair> headers;
  EXPECT_TRUE(agent.GetAllHeaders(handle, id, headers));
  // The lowercase "upgrade" still finds the response's Upgrade header.
  EXPECT_EQ(agent.GetHeader(handle, id, "upgrade"), "websocket");

  const std::string command = R"({"id":1,"method":"Page.enable"})";
  // A client frame goes out masked; the peer reports the masked flag and sees the payload already
  // unmasked.
  const HpWsMask mask{0x5A, 0x3C, 0x96, 0xE1};
  ASSERT_TRUE(agent.SendWSMessage(
      handle, id, true, 0, 1, &mask,
      std::span(reinterpret_cast<const uint8_t*>(command.data()), command.size())));
  auto session = peer.WaitSession(0);
  ASSERT_TRUE(session);
  std::vector<testsupport::WsFrame> frames;
  ASSERT_TRUE(session->WaitFrames(1, frames));
  EXPECT_EQ(std::string(frames[0].payload.begin(), frames[0].payload.end()), command);
  EXPECT_TRUE(frames[0].masked);

  // The peer sends text "ok", then an empty close frame. The body callback records "ok", the
  // complete callback appends |op1 and then |op8, and the close handler counts one close.
  session->Send(testsupport::EncodeWsFrame(true, 1, {'o', 'k'}));
  session->Send(testsupport::EncodeWsFrame(true, 8, {}));
  std::unique_lock lock(gMutex);
  ASSERT_TRUE(gChanged.wait_for(lock, std::chrono::seconds(20), [] { return gCloses == 1; }));
  EXPECT_EQ(gReceived, "ok|op1|op8");
  lock.unlock();

  // Destroying the agent leaves the listener in place; DestroyListener releases it, after which
  // Listener() is null.
  agent.Destroy(handle);
  agent.DestroyListener();
  EXPECT_EQ(agent.Listener(), nullptr);
  gAgent = nullptr;
}

}  // namespace
}  // namespace devtools
