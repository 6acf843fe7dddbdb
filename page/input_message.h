// The message of one input event as the input operations write it:
// {"method":...,"params":{...} with the root object left open, so that the
// core closes it with the message id.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"

namespace page {

class InputMessage {
 public:
  // Writes the method and opens "params".
  explicit InputMessage(std::string_view method);
  InputMessage(const InputMessage&) = delete;
  InputMessage& operator=(const InputMessage&) = delete;

  InputMessage& Int(std::string_view key, int64_t value);
  // `text` is code page 936, or UTF-8 when `isUtf8`.
  InputMessage& Text(std::string_view key, std::string_view text, bool isUtf8 = false);
  // For members of other shapes.
  foundation::JsonWriter& Writer() { return writer_; }
  foundation::JsonStringBuffer& Buffer() { return buffer_; }
  // Closes "params"; the root stays open.
  void EndParams() { writer_.EndObject(); }

 private:
  foundation::JsonStringBuffer buffer_;
  foundation::JsonWriter writer_;
};

}  // namespace page
