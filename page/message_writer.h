// A command in the open-writer form: a JSON writer over a buffer of its own.
// One object serves message after message; the writer refuses a second root
// object until its buffer was cleared and the writer reset, which Restart does.
#pragma once

#include <string_view>

#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"

namespace page {

class MessageWriter {
 public:
  MessageWriter();
  MessageWriter(const MessageWriter&) = delete;
  MessageWriter& operator=(const MessageWriter&) = delete;

  // Empties the buffer and readies the writer for a new message.
  void Restart();
  // Restarts and writes the opening of a command: {"method":<method>
  void Begin(std::string_view method);
  // Writes "sessionId" at the top level when `sessionId` is not empty.
  void SessionId(std::string_view sessionId);

  foundation::JsonWriter& Writer() { return writer_; }
  foundation::JsonStringBuffer& Buffer() { return buffer_; }

 private:
  foundation::JsonStringBuffer buffer_;  // outlives the writer
  foundation::JsonWriter writer_;
};

}  // namespace page
