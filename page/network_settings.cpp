// The Network domain of the page session: on and off, blocked URLs and extra
// request headers. None of these is stored for child sessions.
#include <string>
#include <vector>

#include "devtools/core.h"
#include "page/message_writer.h"
#include "page/network_commands.h"
#include "page/page_session.h"

namespace page {

namespace {

bool Answered(int result) {
  return result == devtools::kCommandAnswered;
}

}  // namespace

bool PageSession::EnableNetwork() {
  if (!EnsureConnected()) return false;
  return Answered(SendCommand(nullptr, R"({"method":"Network.enable"})"));
}

bool PageSession::DisableNetwork() {
  if (!EnsureConnected()) return false;
  return Answered(SendCommand(nullptr, R"({"method":"Network.disable"})"));
}

bool PageSession::SetBlockedUrls(const std::vector<std::string>& urls) {
  MessageWriter message;
  WriteBlockedUrlsCommand(message, urls);
  if (!EnsureConnected()) return false;
  return Answered(SendCommand(nullptr, message));
}

bool PageSession::SetExtraHttpHeaders(const std::vector<HeaderPair>& headers, bool rawUtf8) {
  MessageWriter message;
  WriteExtraHeadersCommand(message, headers, rawUtf8);
  if (!EnsureConnected()) return false;
  return Answered(SendCommand(nullptr, message));
}

}  // namespace page
