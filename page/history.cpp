// Moving through the page's history and bringing its tab to the front.
#include <string>
#include <vector>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "page/command_document.h"
#include "page/message_writer.h"
#include "page/page_session.h"

namespace page {

// True only when Evaluate returns 1; the history itself is not read, so the result does not show
// that an earlier entry existed.
bool PageSession::GoBack() {
  return Evaluate("history.back()") == 1;
}

bool PageSession::GoForward() {
  return Evaluate("history.forward()") == 1;
}

// The reply is not kept; only a kCommandAnswered result counts as success.
bool PageSession::BringToFront() {
  if (!EnsureConnected()) return false;
  return SendCommand(nullptr, R"({"method":"Page.bringToFront"})") == devtools::kCommandAnswered;
}

// The entries are cleared first, so every failure returns 0 with an empty vector; on success the
// return value equals the number of entries added.
int32_t PageSession::GetNavigationHistory(std::vector<NavigationEntry>& entries, bool rawUtf8) {
  entries.clear();
  if (!EnsureConnected()) return 0;
  foundation::JsonDocument command;
  MakeCommandDocument(command, "Page.getNavigationHistory");
  std::string reply;
  if (SendCommand(&reply, command) != devtools::kCommandAnswered) return 0;
  foundation::JsonDocument answer;
  if (!answer.Parse(reply, true)) return 0;
  const foundation::JsonValue list = answer.GetValueByPointer("/result/entries");
  // A reply without an array at /result/entries gives a count of 0, which looks the same as a
  // failure.
  const int count = list.IsArray() ? list.GetSize() : 0;
  entries.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    // Each member is read by JSON Pointer; for example, k = 2 reads "/result/entries/2/url".
    const std::string entry = "/result/entries/" + std::to_string(k);
    const auto text = [&](std::string_view member) {
      return answer.GetValueByPointer(entry + "/" + std::string(member)).GetString(rawUtf8);
    };
    NavigationEntry read;
    read.id = answer.GetValueByPointer(entry + "/id").GetInt64();
    read.url = text("url");
    read.userTypedURL = text("userTypedURL");
    read.title = text("title");
    read.transitionType = text("transitionType");
    entries.push_back(std::move(read));
  }
  return count;
}

bool PageSession::NavigateToHistoryEntry(int32_t entryId) {
  if (!EnsureConnected()) return false;
  MessageWriter message;
  message.Begin("Page.navigateToHistoryEntry");
  foundation::JsonWriter& writer = message.Writer();
  writer.Key("params");
  // Only "params" is closed here; the root object that Begin opened is still open when the message
  // is handed to SendCommand.
  writer.StartObject();
  writer.Key("entryId");
  writer.Int(entryId);
  writer.EndObject();
  return SendCommand(nullptr, message) == devtools::kCommandAnswered;
}

}  // namespace page
