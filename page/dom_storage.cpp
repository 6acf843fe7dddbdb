// Local and session storage of an origin through the page's "DOMStorage"
// domain, which the connection enabled.
#include <string>
#include <vector>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_writer.h"
#include "page/message_writer.h"
#include "page/page_session.h"
#include "page/storage_id.h"

namespace page {
namespace {

// {"method":M,"params":{ with the storage id written, "params" left open.
foundation::JsonWriter& BeginStorageCommand(MessageWriter& message, std::string_view method,
                                            bool isLocalStorage, std::string_view origin) {
  // The storage id is written first, so any members the caller adds follow it inside the
  // still-open params.
  foundation::JsonWriter& writer = message.BeginParams(method);
  WriteStorageId(writer, origin, isLocalStorage);
  return writer;
}

}  // namespace

// Clears every item of the origin's local or session storage. A failed connection or an unanswered
// command gives false.
bool PageSession::ClearDomStorage(bool isLocalStorage, std::string_view origin) {
  MessageWriter message;
  BeginStorageCommand(message, "DOMStorage.clear", isLocalStorage, origin).EndObject();
  if (!EnsureConnected()) return false;
  return SendCommand(nullptr, message) == devtools::kCommandAnswered;
}

// Key and value follow `rawUtf8`. This command does not use BeginStorageCommand, because its
// members are written before the storage id.
bool PageSession::SetDomStorageItem(bool isLocalStorage, std::string_view origin,
                                    std::string_view key, std::string_view value, bool rawUtf8) {
  MessageWriter message;
  foundation::JsonWriter& writer = message.BeginParams("DOMStorage.setDOMStorageItem");
  writer.Key("key");
  writer.String(key, rawUtf8);
  writer.Key("value");
  writer.String(value, rawUtf8);
  WriteStorageId(writer, origin, isLocalStorage);
  writer.EndObject();
  if (!EnsureConnected()) return false;
  return SendCommand(nullptr, message) == devtools::kCommandAnswered;
}

// Returns the entry count; 0 covers both an empty storage and every failure.
int32_t PageSession::GetDomStorageItems(bool isLocalStorage, std::string_view origin,
                                        std::vector<DomStorageEntry>& entries, bool rawUtf8) {
  // Cleared first, so the caller sees no entries after any failure.
  entries.clear();
  MessageWriter message;
  BeginStorageCommand(message, "DOMStorage.getDOMStorageItems", isLocalStorage, origin).EndObject();
  if (!EnsureConnected()) return 0;
  std::string reply;
  if (SendCommand(&reply, message) != devtools::kCommandAnswered) return 0;
  foundation::JsonDocument answer;
  // A reply that does not parse returns 0 at once.
  if (!answer.Parse(reply, true)) return 0;
  const foundation::JsonValue list = answer.GetValueByPointer("/result/entries");
  const int count = list.IsArray() ? list.GetSize() : 0;
  entries.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const std::string prefix = "/result/entries/" + std::to_string(k) + "/";
    // Each entry is a two-element array of key then value. For example, /result/entries/0/1 is the
    // first entry's value.
    entries.push_back({answer.GetValueByPointer(prefix + "0").GetString(rawUtf8),
                       answer.GetValueByPointer(prefix + "1").GetString(rawUtf8)});
  }
  return count;
}

bool PageSession::RemoveDomStorageItem(bool isLocalStorage, std::string_view origin,
                                       std::string_view key, bool rawUtf8) {
  MessageWriter message;
  foundation::JsonWriter& writer =
      BeginStorageCommand(message, "DOMStorage.removeDOMStorageItem", isLocalStorage, origin);
  // The key follows the storage id inside the params that BeginStorageCommand left open.
  writer.Key("key");
  writer.String(key, rawUtf8);
  writer.EndObject();
  if (!EnsureConnected()) return false;
  return SendCommand(nullptr, message) == devtools::kCommandAnswered;
}

}  // namespace page
