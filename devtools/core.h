// The DevTools connection core: its process-wide state, the per-page tables
// with their locks, the row and routine types, start-up and shut-down, the
// receive slots of the pages and the command senders. Controllers include this
// header and nothing below it.
//
// Locks are created once and live to the end of the process: a restart of the
// core empties the tables but never replaces a lock that another thread may
// still be waiting on. No code holds two table locks at once; gCoreInitLock is
// the only lock inside which other core locks are taken, one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/hpsocket/hp_http_agent.h"
#include "devtools/hpsocket/hp_thread_pool.h"
#include "devtools/page_connections.h"
#include "foundation/event_pool.h"
#include "foundation/waits.h"
#include "platform/event.h"

namespace foundation {
class ByteBuffer;
class JsonDocument;
class JsonWriter;
class JsonStringBuffer;
}  // namespace foundation

namespace devtools {

// Joins the parts of every composite text of the core: dispatch keys, frame
// keys, frame handles, init-script handles.
inline constexpr std::string_view kKeySeparator = "+-*/";

// ---------------------------------------------------------------------------
// Routines that controllers register; the core's handlers that call them are
// reached from the dispatcher through EventRoutes (dispatcher.h). Texts are
// code page 936 unless a name says otherwise; they are valid for the call
// only. A routine that answers returns its answer by value. An empty routine
// means "none".

using ConsoleRoutine =
    std::function<void(const std::string& type, const std::string& argumentType, double numberValue,
                       int64_t integerValue, const std::string& textValue, bool booleanValue,
                       const std::string& callFramesUtf8Json, const std::string& userText)>;
using DialogClosedRoutine =
    std::function<void(bool result, const std::string& userInput, const std::string& userText)>;
using DialogOpeningRoutine = std::function<std::string(
    bool hasBrowserHandler, const std::string& message, const std::string& type,
    const std::string& url, const std::string& defaultPrompt, const std::string& userText)>;
using DownloadWillBeginRoutine = std::function<void(
    const std::string& frameId, const std::string& url, const std::string& userText)>;
using FrameStoppedRoutine = std::function<void(int64_t stopTimeMs, const std::string& frameKey,
                                               const std::string& userText)>;
using DebuggerPausedRoutine =
    std::function<void(const std::string& userText, const std::string& breakpointName,
                       const std::string& hitBreakpointId, const std::string& callFrameId,
                       int32_t connectionId, const std::string& sessionId, int32_t pageKey)>;
// `single` is true unless the chooser's mode is "selectMultiple".
using FileChooserRoutine = std::function<std::string(const std::string& userText, bool single)>;
// `requestStage` is 1 at the request stage, 0 at the response stage.
using InterceptionRoutine =
    std::function<std::string(const std::string& userText, int32_t requestStage,
                              const std::string& url, const std::string& record)>;

// The page's own WebSockets.
using WebSocketClosedRoutine =
    std::function<void(const std::string& requestId, const std::string& userText)>;
using WebSocketCreatedRoutine = std::function<void(
    const std::string& requestId, const std::string& userText, const std::string& url)>;
using WebSocketFrameErrorRoutine = std::function<void(
    const std::string& requestId, const std::string& userText, const std::string& errorMessage)>;
// Frames received and sent.
using WebSocketFrameRoutine =
    std::function<void(const std::string& requestId, const std::string& userText, int32_t opcode,
                       bool mask, const std::string& payloadData)>;
// Handshake request and response, as JSON text.
using WebSocketHandshakeRoutine = std::function<void(
    const std::string& requestId, const std::string& userText, const std::string& json)>;

// Network requests. `utf8Message` is the whole event as it arrived.
using RequestWillBeSentRoutine = std::function<void(
    const std::string& requestId, const std::string& sessionId, const std::string& utf8Message,
    const std::string& userText, int32_t pageKey)>;
using ServedFromCacheRoutine =
    std::function<void(const std::string& requestId, const std::string& sessionId,
                       const std::string& userText, int32_t pageKey)>;
using ResponseReceivedRoutine = RequestWillBeSentRoutine;
using DataReceivedRoutine = std::function<void(
    const std::string& requestId, const std::string& sessionId, int32_t dataLength,
    int32_t encodedDataLength, int32_t connectionId, const std::string& userText, int32_t pageKey)>;
using LoadingFinishedRoutine = std::function<void(
    const std::string& requestId, const std::string& sessionId, int32_t encodedDataLength,
    int32_t connectionId, const std::string& userText, int32_t pageKey)>;

// ---------------------------------------------------------------------------
// Rows. Every row carries the page key of the page that owns it; a page's rows
// leave all together when the page is purged.

// The bytes of a message or key on their way between threads; whoever holds
// the pointer owns it.
using HeapBlock = std::string;

// One command whose sender waits for its reply.
struct PendingReply {
  int64_t messageId = 0;
  std::unique_ptr<HeapBlock> reply;  // null until the dispatcher stores the reply
  int32_t pageKey = 0;
  foundation::EventHandle event;  // the sender's, from its slot's event pool
  // The event's generation while this sender holds it: a reply sets the event
  // only in this generation (see StoreReply in dispatcher.cpp).
  uint64_t eventGeneration = 0;
};

// The newest execution context known for one frame of one page.
struct ContextRow {
  std::string contextHandle;  // context id, separator, session id
  std::string frameKey;       // frame id, separator, session id
  int32_t pageKey = 0;
};

struct FrameLoadRow {
  std::string frameId;
  int32_t loaded = 0;
  int32_t pageKey = 0;
};

struct FrameStopRow {
  std::string frameKey;
  int64_t stopTimeMs = 0;
  int32_t pageKey = 0;
};

template <typename Routine>
struct HandlerRow {
  Routine routine;
  std::string userText;
  int32_t pageKey = 0;
};

struct WebSocketHandlerRow {
  WebSocketClosedRoutine onClosed;
  WebSocketCreatedRoutine onCreated;
  WebSocketFrameErrorRoutine onFrameError;
  WebSocketFrameRoutine onFrameReceived;
  WebSocketFrameRoutine onFrameSent;
  WebSocketHandshakeRoutine onHandshakeResponse;
  WebSocketHandshakeRoutine onWillSendHandshake;
  std::string userText;
  int32_t pageKey = 0;
};

struct NetworkHandlerRow {
  RequestWillBeSentRoutine onRequestWillBeSent;
  ServedFromCacheRoutine onServedFromCache;
  ResponseReceivedRoutine onResponseReceived;
  DataReceivedRoutine onDataReceived;
  LoadingFinishedRoutine onLoadingFinished;
  std::string userText;
  int32_t pageKey = 0;
};

// One stored page setting, replayed on the page's child sessions.
struct OverrideRecord {
  int32_t kind = 0;  // an OverrideKind
  int32_t flag1 = 0;
  int32_t flag2 = 0;
  std::string text1, text2, text3, text4;
  double real1 = 0, real2 = 0, real3 = 0, real4 = 0, real5 = 0, real6 = 0, real7 = 0;
  int32_t int1 = 0, int2 = 0, int3 = 0, int4 = 0, int5 = 0, int6 = 0, int7 = 0, int8 = 0;
  std::string handle;
  int32_t pageKey = 0;
};

struct InterceptionPattern {
  std::string urlPattern;
  std::string resourceType;
  int32_t requestStage = 0;  // non-zero: the request stage
  int32_t pageKey = 0;
  bool operator==(const InterceptionPattern&) const = default;
};

struct BreakpointRow {
  std::string breakpointId;
  std::string name;
  std::string url;
  int32_t lineNumber = 0;
  int32_t columnNumber = 0;
  int32_t pageKey = 0;
  std::string sessionId;
  int32_t isRegex = 0;
  std::string condition;
};

// One receive slot of a connected page. The events are shared with the
// senders that wait on them, so a released slot's events stay valid until the
// last of them lets go. Incoming messages are collected per connection by the
// receive path, straight into the block that carries them on; the buffer is
// made with the slot for callers that want one.
struct ConnectionSlot {
  int32_t pageKey = 0;  // 0: free
  std::shared_ptr<foundation::EventPool> events;
  std::shared_ptr<foundation::ByteBuffer> receiveBuffer;
};

// ---------------------------------------------------------------------------
// State. Start and shut-down run under gCoreInitLock.

extern std::atomic<bool> gCoreStarted;
extern platform::RecursiveLock gCoreInitLock;
extern std::atomic<int32_t> gReplyTimeoutMs;
extern int32_t gSkipDebuggerEnable;  // guarded by gOptionsLock
extern int32_t gSlotCount;           // guarded by gSlotLock
extern int32_t gLocalServerPort;
// The browser's major version as the controllers learnt it; 0 until then.
extern std::atomic<int32_t> gBrowserMajorVersion;

extern PageConnectionTable gPageConnections;
extern HpThreadPool gThreadPool;
// The waits of the pool's tasks: the shut-down ends them, so that the pool's
// stop does not sit out a task's poll or sleep.
extern foundation::EndableWaits gPoolTaskWaits;
extern HpHttpAgent gHttpAgent;
// The agent every page WebSocket runs over; 0 (or -1) while there is none.
extern std::atomic<HpAgentHandle> gAgentHandle;

extern platform::RecursiveLock gContextLock;
extern platform::RecursiveLock gFrameLoadLock;
extern platform::RecursiveLock gMessageIdLock;
extern platform::RecursiveLock gPendingLock;
extern platform::RecursiveLock gInterceptionHandlerLock;
extern platform::RecursiveLock gPatternLock;
extern platform::RecursiveLock gDebuggerPausedLock;
extern platform::RecursiveLock gWebSocketHandlerLock;
extern platform::RecursiveLock gBreakpointLock;
extern platform::RecursiveLock gOptionsLock;
extern platform::RecursiveLock gSlotLock;
extern platform::RecursiveLock gOverrideLock;
extern platform::RecursiveLock gLocalScriptLock;
extern platform::RecursiveLock gNetworkHandlerLock;

extern int64_t gNextMessageId;                     // gMessageIdLock
extern std::vector<PendingReply> gPendingReplies;  // gPendingLock
extern std::vector<ContextRow> gContextRows;       // gContextLock
extern std::vector<FrameLoadRow> gFrameLoadRows;   // gFrameLoadLock
extern std::vector<HandlerRow<InterceptionRoutine>>
    gInterceptionHandlers;                                      // gInterceptionHandlerLock
extern std::vector<InterceptionPattern> gInterceptionPatterns;  // gPatternLock
extern std::vector<HandlerRow<DebuggerPausedRoutine>>
    gDebuggerPausedHandlers;                                              // gDebuggerPausedLock
extern std::vector<WebSocketHandlerRow> gWebSocketHandlers;               // gWebSocketHandlerLock
extern std::vector<BreakpointRow> gBreakpointRows;                        // gBreakpointLock
extern std::vector<HandlerRow<FileChooserRoutine>> gFileChooserHandlers;  // gOptionsLock
extern std::vector<HandlerRow<DownloadWillBeginRoutine>> gDownloadHandlers;   // gOptionsLock
extern std::vector<HandlerRow<DialogOpeningRoutine>> gDialogOpeningHandlers;  // gOptionsLock
extern std::vector<HandlerRow<DialogClosedRoutine>> gDialogClosedHandlers;    // gOptionsLock
extern std::vector<HandlerRow<ConsoleRoutine>> gConsoleHandlers;              // gOptionsLock
extern std::vector<HandlerRow<FrameStoppedRoutine>> gFrameStoppedHandlers;    // gOptionsLock
extern std::vector<OverrideRecord> gOverrideRecords;                          // gOverrideLock
extern std::vector<FrameStopRow> gFrameStopRows;                              // gOptionsLock
extern std::vector<NetworkHandlerRow> gNetworkHandlers;                       // gNetworkHandlerLock
extern std::vector<ConnectionSlot> gConnectionSlots;                          // gSlotLock

// The script ids of the page WebSocket hook, one per page that installed it;
// guarded by gOverrideLock.
extern std::vector<std::string> gWebSocketHookList;

// ---------------------------------------------------------------------------
// Start-up and shut-down.

// Every number of 0 or less asks for its default (100 pool threads, 4 agent
// workers, 10000 ms); the slot count also for every number up to 100 (1000
// slots). A skip value of -1 leaves gSkipDebuggerEnable as it is. A second call
// while started changes nothing.
void InitDevToolsCore(int32_t skipDebuggerEnable = -1, int32_t replyTimeoutMs = 0,
                      int32_t poolThreadCount = 0, int32_t agentWorkerCount = 0,
                      int32_t slotCount = 0, int32_t localServerPort = 0);
// Stops the pool, the agent and the connections and frees the tables. Once an
// end has halted the program (platform/process_halt.h) it waits for no thread
// the halt holds: it returns with the rest left to the process's end, which a
// later call carries out when nothing is held any more.
void ShutdownDevToolsCore();

// Empties every core table and frees the slots; the locks stay. Senders still
// waiting are woken.
void FreeCoreTables();

// Removes every row of the page from every per-page table and releases its
// slots; the page's waiting senders are woken and return 1 at once. A page key
// that owns nothing changes nothing.
void PurgePageState(int32_t pageKey);

// Whether a composite text belongs to the page: exactly two parts, the second
// read as a decimal number equal to the key (hook-list entries, script ids).
bool IsTextOfPage(std::string_view text, int32_t pageKey);

// Sets the event of every waiting sender without removing its row: each wait
// ends now, and a reply already stored is still taken.
void WakePendingSenders();

// Claims the first free slot for the page: fresh receive buffer, 30 pooled
// events. False when every slot is taken (the page then stays without one).
bool ClaimConnectionSlot(int32_t pageKey);

// A copy of the page's first slot, its events and buffer shared with the
// caller; a free slot (page key 0) when the page has none.
ConnectionSlot FindConnectionSlot(int32_t pageKey);
// Whether the page holds a slot, without sharing anything.
bool HasConnectionSlot(int32_t pageKey);

// Releases every slot of the page: its key is cleared at once, its events and
// buffer go when their last user lets go. Takes gSlotLock.
void ReleaseConnectionSlots(int32_t pageKey);

// ---------------------------------------------------------------------------
// Commands. Results of SendCommandAndWait: 0 not sent, 1 sent without a reply
// in time, 2 the reply (the whole message as it arrived, UTF-8) is in `reply`.
// `reply` may be null; when given it is emptied first.

inline constexpr int kCommandNotSent = 0;
inline constexpr int kCommandNoReply = 1;
inline constexpr int kCommandAnswered = 2;

// A JSON object in code page 936; the id becomes its first member.
int SendCommandAndWait(std::string* reply, int32_t connectionId, std::string_view command,
                       int32_t pageKey);
// A document whose root is the command; "id" becomes its last member.
int SendCommandAndWait(std::string* reply, int32_t connectionId, foundation::JsonDocument& command,
                       int32_t pageKey);
// A writer whose root object is still open; the core writes "id" and closes it.
int SendCommandAndWait(std::string* reply, int32_t connectionId, foundation::JsonWriter& writer,
                       foundation::JsonStringBuffer& buffer, int32_t pageKey);

// Sends without waiting; true when the transport took the frame.
bool PostCommand(foundation::JsonDocument& command, int32_t connectionId);
bool PostCommand(foundation::JsonWriter& writer, foundation::JsonStringBuffer& buffer,
                 int32_t connectionId);

int32_t ReadReplyTimeout();

}  // namespace devtools
