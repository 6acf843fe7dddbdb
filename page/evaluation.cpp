// "Runtime.evaluate" in the page's default context or in a frame's context.
#include <cstdio>
#include <string>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "page/frame_handle.h"
#include "page/message_writer.h"
#include "page/page_session.h"

namespace page {

namespace {

// The command, left open for the core to add its id. A frame handle names
// the context, and its session part sends the command to that child session.
void WriteEvaluateCommand(MessageWriter& message, std::string_view script,
                          std::string_view frameHandle, bool scriptIsUtf8) {
  // With no pieces the command has no contextId. Any piece adds the context id from
  // ContextIdOfHandle, and a second piece routes the command to that child session.
  const std::vector<std::string> pieces = SplitFrameHandle(frameHandle);
  message.Begin("Runtime.evaluate");
  foundation::JsonWriter& writer = message.Writer();
  writer.Key("params");
  writer.StartObject();
  writer.Key("expression");
  // The script is written in the encoding that scriptIsUtf8 names.
  writer.String(script, scriptIsUtf8);
  writer.Key("objectGroup");
  writer.String("");
  writer.Key("includeCommandLineAPI");
  writer.Bool(true);
  writer.Key("silent");
  writer.Bool(false);
  writer.Key("returnByValue");
  // A remote object comes back rather than a serialised copy; primitives still carry "value",
  // which Evaluate and EvaluateToText read.
  writer.Bool(false);
  writer.Key("generatePreview");
  writer.Bool(true);
  writer.Key("userGesture");
  writer.Bool(true);
  writer.Key("awaitPromise");
  // With awaitPromise, a promise gives its settled result rather than the promise object.
  writer.Bool(true);
  if (!pieces.empty()) {
    writer.Key("contextId");
    writer.Int(ContextIdOfHandle(frameHandle));
  }
  writer.EndObject();
  if (pieces.size() >= 2) message.SessionId(pieces[1]);
}

// The low 32 bits of an integer, as the page sees a wrapped int32.
int32_t LowWord(int64_t value) {
  // The value is wrapped, not clamped: 4294967297 gives 1, and 2147483648 gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

PageSession::EvaluationReply PageSession::SendEvaluation(std::string_view script,
                                                         std::string_view frameHandle,
                                                         bool scriptIsUtf8) {
  EvaluationReply answer;
  MessageWriter message;
  WriteEvaluateCommand(message, script, frameHandle, scriptIsUtf8);
  // The command is built before connecting. Without a connection, connected stays false and result
  // keeps its default.
  if (!EnsureConnected()) return answer;
  answer.connected = true;
  answer.result = SendCommand(&answer.reply, message);
  return answer;
}

int32_t PageSession::Evaluate(std::string_view script, std::string_view frameHandle,
                              EvaluateResult* result, bool scriptIsUtf8, bool resultAsUtf8) {
  // The result is reset first, so every failure path leaves *result empty.
  if (result) *result = EvaluateResult();
  const EvaluationReply answer = SendEvaluation(script, frameHandle, scriptIsUtf8);
  // Anything but kCommandAnswered returns 0. A null result returns 1 without parsing the reply.
  if (answer.result != devtools::kCommandAnswered) return 0;
  if (!result) return 1;
  foundation::JsonDocument document;
  if (!document.Parse(answer.reply, true)) return 0;
  const auto text = [&](std::string_view pointer) {
    return document.GetValueByPointer(pointer).GetString(resultAsUtf8);
  };
  EvaluateResult filled;
  filled.className = text("/result/result/className");
  filled.description = text("/result/result/description");
  filled.type = text("/result/result/type");
  filled.subtype = text("/result/result/subtype");
  // The exception flag comes from "exceptionDetails" under "result", whatever the script threw.
  filled.hasException = document.FindMember("result").HasMember("exceptionDetails") ? 1 : 0;
  const foundation::JsonValue value = document.GetValueByPointer("/result/result/value");
  if (filled.type == "string") {
    filled.stringValue = value.GetString(resultAsUtf8);
  } else if (filled.type == "number") {
    // Integer numbers fill only intValue, other numbers only doubleValue, and the other field
    // keeps its default.
    if (value.IsInt64())
      filled.intValue = LowWord(value.GetInt64());
    else
      filled.doubleValue = value.GetDouble();
  } else if (filled.type == "boolean") {
    filled.boolValue = value.GetBool() ? 1 : 0;
  }
  *result = std::move(filled);
  return 1;
}

std::string PageSession::EvaluateToText(std::string_view script, std::string_view frameHandle,
                                        bool scriptIsUtf8, bool resultAsUtf8) {
  const EvaluationReply answer = SendEvaluation(script, frameHandle, scriptIsUtf8);
  // No connection gives "". A connected call with no answer, an unparsable reply or no "value"
  // gives "undefined".
  if (!answer.connected) return {};
  std::string text = "undefined";
  foundation::JsonDocument document;
  if (answer.result != devtools::kCommandAnswered || !document.Parse(answer.reply, true))
    return text;
  const foundation::JsonValue remote = document.GetValueByPointer("/result/result");
  if (!remote.HasMember("value")) return text;
  const foundation::JsonValue value = remote.FindMember("value");
  const std::string type = remote.FindMember("type").GetString();
  if (type == "string") {
    text = value.GetString(resultAsUtf8);
  } else if (type == "number") {
    if (value.IsInt64()) {
      text = std::to_string(LowWord(value.GetInt64()));
    } else {
      char digits[32];
      // "%.13g" keeps 13 significant digits: 1/3 gives "0.3333333333333", and 2.5 gives "2.5".
      std::snprintf(digits, sizeof digits, "%.13g", value.GetDouble());
      text = digits;
    }
  } else if (type == "boolean") {
    // 真 and 假, in the form the caller reads texts in.
    if (resultAsUtf8)
      text = value.GetBool() ? "\xE7\x9C\x9F" : "\xE5\x81\x87";
    else
      text = value.GetBool() ? "\xD5\xE6" : "\xBC\xD9";
  }
  return text;
}

std::string PageSession::EvaluateToJson(std::string_view script, std::string_view frameHandle,
                                        bool scriptIsUtf8, bool resultAsUtf8) {
  const EvaluationReply answer = SendEvaluation(script, frameHandle, scriptIsUtf8);
  foundation::JsonDocument document;
  if (answer.result != devtools::kCommandAnswered || !document.Parse(answer.reply, true)) return {};
  // On success this is the whole "result" member as JSON text; any failure gives "".
  return document.FindMember("result").ToText(resultAsUtf8);
}

}  // namespace page
