// The message of one input event as the input operations write it:
// {"method":...,"params":{...} with the root object left open, so that the
// core closes it with the message id.
#pragma once

#include <cstdint>
#include <string_view>

#include "page/message_writer.h"

namespace page {

class InputMessage {
 public:
  // Writes the method and opens "params".
  explicit InputMessage(std::string_view method);

  InputMessage& Int(std::string_view key, int64_t value);
  // `text` is code page 936, or UTF-8 when `isUtf8`.
  InputMessage& Text(std::string_view key, std::string_view text, bool isUtf8 = false);
  // For members of other shapes.
  foundation::JsonWriter& Writer() { return message_.Writer(); }
  // Closes "params" and hands the message over to be sent.
  MessageWriter& Finish();

 private:
  MessageWriter message_;
};

}  // namespace page
