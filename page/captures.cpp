// Screenshots, PDF, snapshots and resource content: one command each, whose
// answer carries the data.
#include <string>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "page/capture_commands.h"
#include "page/decode_base64.h"
#include "page/page_session.h"

namespace page {

namespace {

// "/result/data" of an answer in code page 936; empty for an empty, broken
// or error answer.
std::string AnswerData(foundation::JsonDocument& document, const std::string& reply) {
  // Parsing into the same document replaces the command that was sent, which is no longer needed.
  if (!document.Parse(reply, true)) return {};
  return document.GetValueByPointer("/result/data").GetString();
}

}  // namespace

std::string PageSession::CaptureScreenshot(const std::optional<ScreenshotClip>& clip,
                                           int32_t format, int32_t quality,
                                           int32_t captureBeyondViewport) {
  // The command is built before the connection is checked, so a failed connection discards it and
  // returns empty.
  foundation::JsonDocument command;
  BuildScreenshotCommand(command, clip, format, quality, captureBeyondViewport);
  if (!EnsureConnected()) return {};
  std::string reply;
  // The send's result is not checked; success shows only in whether the reply parses and holds
  // data.
  SendCommand(&reply, command);
  return AnswerData(command, reply);
}

std::string PageSession::PrintToPdf(const PdfOptions& options) {
  if (!EnsureConnected()) return {};
  foundation::JsonDocument command;
  BuildPrintToPdfCommand(command, options);
  std::string reply;
  SendCommand(&reply, command);
  const std::string data = AnswerData(command, reply);
  // Empty data returns empty without calling the decoder.
  if (data.empty()) return {};
  return DecodeBase64(data);
}

std::string PageSession::CaptureSnapshot() {
  foundation::JsonDocument command;
  // A fixed command with no parameters, so it carries no "params" member.
  command.Parse(R"({"method":"Page.captureSnapshot"})");
  if (!EnsureConnected()) return {};
  std::string reply;
  SendCommand(&reply, command);
  return AnswerData(command, reply);
}

std::string PageSession::GetResourceContent(std::string_view frameKey, std::string_view url,
                                            bool* base64Encoded) {
  foundation::JsonDocument command;
  BuildResourceContentCommand(command, frameKey, url);
  if (!EnsureConnected()) return {};
  std::string reply;
  // Unlike the other captures, any result other than answered returns empty and leaves
  // *base64Encoded unset.
  if (SendCommand(&reply, command) != devtools::kCommandAnswered) return {};
  foundation::JsonDocument answer;
  answer.Parse(reply, true);
  // The content is returned as it came, so when this flag is true the caller must decode it.
  if (base64Encoded) {
    *base64Encoded = answer.GetValueByPointer("/result/base64Encoded").GetBool();
  }
  return answer.GetValueByPointer("/result/content").GetString();
}

}  // namespace page
