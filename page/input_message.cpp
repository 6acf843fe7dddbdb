#include "page/input_message.h"

namespace page {

InputMessage::InputMessage(std::string_view method) {
  buffer_.Create();
  writer_.Create(buffer_);
  writer_.StartObject();
  Text("method", method);
  writer_.Key("params");
  writer_.StartObject();
}

InputMessage& InputMessage::Int(std::string_view key, int64_t value) {
  writer_.Key(key);
  writer_.Int64(value);
  return *this;
}

InputMessage& InputMessage::Text(std::string_view key, std::string_view text, bool isUtf8) {
  writer_.Key(key);
  writer_.String(text, isUtf8);
  return *this;
}

}  // namespace page
