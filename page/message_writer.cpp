/*
 * Owns a JSON writer over its own buffer: the constructor creates the buffer before binding the
 * writer to it, and Begin restarts both before opening a new command.
 */
#include "page/message_writer.h"

namespace page {

MessageWriter::MessageWriter() {
  buffer_.Create();
  writer_.Create(buffer_);
}

void MessageWriter::Restart() {
  buffer_.Clear();
  writer_.Reset(buffer_);
}

void MessageWriter::Begin(std::string_view method) {
  Restart();
  writer_.StartObject();
  writer_.Key("method");
  writer_.String(method);
}

void MessageWriter::SessionId(std::string_view sessionId) {
  if (sessionId.empty()) return;
  writer_.Key("sessionId");
  writer_.String(sessionId);
}

}  // namespace page
