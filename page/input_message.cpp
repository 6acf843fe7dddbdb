/*
 * Builds the command of one input event: the constructor opens "params", each Int or Text call
 * adds one member and returns the object for chaining, and Finish closes only "params".
 */
#include "page/input_message.h"

namespace page {

InputMessage::InputMessage(std::string_view method) {
  message_.Begin(method);
  Writer().Key("params");
  Writer().StartObject();
}

InputMessage& InputMessage::Int(std::string_view key, int64_t value) {
  Writer().Key(key);
  Writer().Int64(value);
  return *this;
}

InputMessage& InputMessage::Text(std::string_view key, std::string_view text, bool isUtf8) {
  Writer().Key(key);
  Writer().String(text, isUtf8);
  return *this;
}

MessageWriter& InputMessage::Finish() {
  Writer().EndObject();
  return message_;
}

}  // namespace page
