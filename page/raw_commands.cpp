// Commands the caller wrote as JSON text, and closing the browser.
#include <string>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "page/page_session.h"

namespace page {

namespace {

// Only a JSON object is a command; anything else is refused before sending.
bool ParseCommand(foundation::JsonDocument& document, std::string_view command, bool isUtf8) {
  return document.Parse(command, isUtf8) && document.IsObject();
}

}  // namespace

std::string PageSession::SendRawCommand(std::string_view command, bool isUtf8) {
  if (!EnsureConnected()) return {};
  foundation::JsonDocument document;
  if (!ParseCommand(document, command, isUtf8)) return {};
  std::string reply;
  if (SendCommand(&reply, document) != devtools::kCommandAnswered) return {};
  // As received: the caller reads the browser's own answer, in UTF-8.
  return reply;
}

bool PageSession::PostRawCommand(std::string_view command, bool isUtf8) {
  if (!EnsureConnected()) return false;
  foundation::JsonDocument document;
  if (!ParseCommand(document, command, isUtf8)) return false;
  return PostCommand(document);
}

bool PageSession::CloseBrowser() {
  if (!EnsureConnected()) return false;
  return SendCommand(nullptr, R"({"method":"Browser.close"})") == devtools::kCommandAnswered;
}

}  // namespace page
