// How an incoming DevTools message is told apart by its first bytes, without
// parsing it, and the key that travels with a queued message to the pool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace devtools {

// Written into the dispatch key.
enum class MessageKind : int32_t { kEvent = 0, kReply = 1, kErrorReply = 2 };

// What the receive path does with a finished message.
enum class ReceiveAction {
  kQueueReply,       // queued with kind 1
  kQueueEvent,       // queued with kind 0
  kConsole,          // handed to the console routine on the receive thread
  kQueueErrorReply,  // queued with kind 2
  kDrop,
};

inline constexpr size_t kPeekLength = 55;

// Looks only at the first 55 bytes.
ReceiveAction ClassifyMessage(std::string_view message);

// Page key, connection id and kind in decimal, joined by the key separator.
std::string BuildDispatchKey(int32_t pageKey, int32_t connectionId, MessageKind kind);

struct DispatchKeyParts {
  int32_t pageKey = 0;
  int32_t connectionId = 0;
  std::string kind;
};
DispatchKeyParts SplitDispatchKey(std::string_view key);

// The id of a reply that begins with {"id": read from its first 55 bytes: the
// digits up to the first comma. 0 when there is no comma there or the digits
// do not make a positive 64-bit number.
int64_t ReplyIdFromRaw(std::string_view message);

// Leading decimal integer of a text, as the Windows string-to-number calls read
// it: optional blanks and sign, then digits; 0 when there are none or on
// overflow.
int64_t LeadingInt64(std::string_view text);

}  // namespace devtools
