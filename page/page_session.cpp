// The object itself and the sending conventions every operation follows.
#include "page/page_session.h"

#include "devtools/core.h"
#include "page/message_writer.h"

namespace page {

// The fields are copied through the other object's locked Fields(). The connect state starts
// fresh, so the copy has no ready connection of its own yet.
PageSession::PageSession(const PageSession& other) : fields_(other.Fields()) {}

PageSession& PageSession::operator=(const PageSession& other) {
  if (this == &other) return *this;
  // The other object's fields are copied under its lock before this object's lock is taken. The
  // two locks are never held together, so objects assigned to each other cannot deadlock.
  PageControllerFields copy = other.Fields();
  std::lock_guard lock(fieldsLock_);
  fields_ = std::move(copy);
  return *this;
}

PageControllerFields PageSession::Fields() const {
  std::lock_guard lock(fieldsLock_);
  return fields_;
}

PageSession::Route PageSession::CurrentRoute() const {
  std::lock_guard lock(fieldsLock_);
  // Both values are read under a single lock hold, so a concurrent bind cannot pair one connection
  // with another page's key.
  return {fields_.connectionId, fields_.pageKey};
}

int PageSession::SendCommand(std::string* reply, std::string_view literalCommand) {
  // Each overload reads the route once and then sends outside the lock, because the wait for a
  // reply must not hold fieldsLock_.
  const Route route = CurrentRoute();
  return devtools::SendCommandAndWait(reply, route.connectionId, literalCommand, route.pageKey);
}

int PageSession::SendCommand(std::string* reply, foundation::JsonDocument& command) {
  const Route route = CurrentRoute();
  return devtools::SendCommandAndWait(reply, route.connectionId, command, route.pageKey);
}

int PageSession::SendCommand(std::string* reply, foundation::JsonWriter& writer,
                             foundation::JsonStringBuffer& buffer) {
  const Route route = CurrentRoute();
  return devtools::SendCommandAndWait(reply, route.connectionId, writer, buffer, route.pageKey);
}

int PageSession::SendCommand(std::string* reply, MessageWriter& message) {
  // A MessageWriter is sent as its writer and buffer, with the root object still open for the core
  // to complete.
  return SendCommand(reply, message.Writer(), message.Buffer());
}

bool PageSession::PostCommand(foundation::JsonDocument& command) {
  const Route route = CurrentRoute();
  // Posting passes only the connection id; no page key travels with a posted command.
  return devtools::PostCommand(command, route.connectionId);
}

bool PageSession::PostCommand(foundation::JsonWriter& writer,
                              foundation::JsonStringBuffer& buffer) {
  const Route route = CurrentRoute();
  return devtools::PostCommand(writer, buffer, route.connectionId);
}

bool PageSession::PostCommand(MessageWriter& message) {
  return PostCommand(message.Writer(), message.Buffer());
}

}  // namespace page
