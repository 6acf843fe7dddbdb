/*
 * Sorts DevTools messages by fixed prefixes and by searching their first 55 bytes for known event
 * names. It also builds and splits the text key that carries the page key, connection id and kind
 * to the pool. ClassifyMessage tests in a fixed order (reply prefix, first event list, console
 * event, error prefix, second list), so a message that fits several tests takes the earliest.
 * Numbers in keys and reply ids are read with LeadingInt64, which gives 0 on overflow instead of a
 * clamped value.
 */
#include "devtools/message_kind.h"

#include <array>
#include <limits>

#include "devtools/core.h"

namespace devtools {
namespace {

constexpr std::string_view kReplyPrefix = "{\"id\":";
constexpr std::string_view kErrorPrefix = "{\"error\":{";
// The first byte after {"method": in a message that begins with "method".
constexpr size_t kSearchStart = 10;

// Events queued for the dispatcher ahead of the console event.
constexpr std::array<std::string_view, 18> kFirstEventList = {
    "Page.javascriptDialogClosed",
    "Page.javascriptDialogOpening",
    "Target.targetDestroyed",
    "Target.attachedToTarget",
    "Page.downloadWillBegin",
    "Runtime.executionContextCreated",
    "Page.frameStoppedLoading",
    "Page.frameStartedLoading",
    "Fetch.requestPaused",
    "Debugger.paused",
    "Network.webSocketClosed",
    "Network.webSocketCreated",
    "Network.webSocketFrameError",
    "Network.webSocketFrameReceived",
    "Network.webSocketFrameSent",
    "Network.webSocketHandshakeResponseReceived",
    "Network.webSocketWillSendHandshakeRequest",
    "Page.fileChooserOpened",
};

constexpr std::string_view kConsoleEvent = "Runtime.consoleAPICalled";

// Events queued only after error replies were ruled out.
constexpr std::array<std::string_view, 6> kSecondEventList = {
    "Network.requestWillBeSent", "Network.requestServedFromCache", "Network.responseReceived",
    "Network.dataReceived",      "Network.loadingFinished",        "Page.windowOpen",
};

template <size_t N>
bool AnyOccurs(std::string_view area, const std::array<std::string_view, N>& names) {
  for (std::string_view name : names) {
    if (area.find(name) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

ReceiveAction ClassifyMessage(std::string_view message) {
  // A message shorter than 55 bytes is examined whole.
  const std::string_view peek = message.substr(0, kPeekLength);
  if (peek.starts_with(kReplyPrefix)) return ReceiveAction::kQueueReply;
  // The name search starts at byte 10, so a peek of 10 bytes or fewer searches nothing.
  const std::string_view area =
      peek.size() > kSearchStart ? peek.substr(kSearchStart) : std::string_view();
  // A name counts anywhere as a substring within bytes 10 to 54, so a name cut off at the 55-byte
  // edge is missed.
  if (AnyOccurs(area, kFirstEventList)) return ReceiveAction::kQueueEvent;
  if (area.find(kConsoleEvent) != std::string_view::npos) return ReceiveAction::kConsole;
  // An error reply whose first 55 bytes hold a first-list name or the console event is queued as
  // that instead.
  if (peek.starts_with(kErrorPrefix)) return ReceiveAction::kQueueErrorReply;
  // Substring matching also catches longer names: "Network.responseReceivedExtraInfo" contains
  // "Network.responseReceived" and is queued as an event.
  if (AnyOccurs(area, kSecondEventList)) return ReceiveAction::kQueueEvent;
  return ReceiveAction::kDrop;
}

// Example: page key 3, connection 17 and kind kReply give "3", separator, "17", separator, "1".
std::string BuildDispatchKey(int32_t pageKey, int32_t connectionId, MessageKind kind) {
  std::string key = std::to_string(pageKey);
  key.append(kKeySeparator);
  key.append(std::to_string(connectionId));
  key.append(kKeySeparator);
  key.append(std::to_string(static_cast<int32_t>(kind)));
  return key;
}

DispatchKeyParts SplitDispatchKey(std::string_view key) {
  std::string_view parts[3];
  // At most two cuts are made. A key with no separator puts all of it in the page key, so the
  // connection id reads 0 and the kind is empty.
  for (int i = 0; i < 3; ++i) {
    const size_t at = key.find(kKeySeparator);
    if (at == std::string_view::npos || i == 2) {
      parts[i] = key;
      break;
    }
    parts[i] = key.substr(0, at);
    key.remove_prefix(at + kKeySeparator.size());
  }
  // A third part that still holds a separator keeps only what comes before it.
  parts[2] = parts[2].substr(0, parts[2].find(kKeySeparator));
  DispatchKeyParts out;
  out.pageKey = static_cast<int32_t>(LeadingInt64(parts[0]));
  out.connectionId = static_cast<int32_t>(LeadingInt64(parts[1]));
  out.kind = std::string(parts[2]);
  return out;
}

int64_t LeadingInt64(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t value = 0;
  bool any = false;
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying so value*10+digit cannot wrap; the bound allows one past INT64_MAX
    // so the negative minimum fits. "9223372036854775808" gives 0; "-9223372036854775808" gives
    // INT64_MIN.
    if (value > (kLimit + 1 - digit) / 10) return 0;
    value = value * 10 + digit;
    if (value > kLimit + (negative ? 1 : 0)) return 0;
  }
  if (!any) return 0;
  if (negative)
    return value == kLimit + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
  return static_cast<int64_t>(value);
}

// The digits start right after {"id": and end at the first comma within 55 bytes. Example:
// {"id":42,"result":{}} gives 42.
int64_t ReplyIdFromRaw(std::string_view message) {
  const std::string_view peek = message.substr(0, kPeekLength);
  const size_t start = kReplyPrefix.size();
  if (peek.size() <= start) return 0;
  const size_t comma = peek.find(',', start);
  if (comma == std::string_view::npos) return 0;
  return LeadingInt64(peek.substr(start, comma - start));
}

}  // namespace devtools
