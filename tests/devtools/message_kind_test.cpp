/*
 * Checks the raw-byte helpers of message_kind. ClassifyMessage picks a receive action from a
 * message's leading bytes without parsing the JSON. BuildDispatchKey and SplitDispatchKey join and
 * split a page key, a connection id and a kind digit. ReplyIdFromRaw and LeadingInt64 read a reply
 * id straight from the text. Table-driven cases print their name on failure.
 */
#include "devtools/message_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace devtools {
namespace {

TEST(Classify, ByTheFirstBytes) {
  // The action depends only on where keys and names sit in the first bytes. A reply stays a reply
  // even when its result holds event names. An "error" key ahead of "id" yields kQueueErrorReply,
  // while "id" first yields kQueueReply. Event names are matched case-sensitively, and only within
  // a bounded peek. A listed name pushed past that window by a long method name is dropped, even
  // if it appears later in the text.
  struct Case {
    const char* name;
    std::string message;
    ReceiveAction action;
  } cases[] = {
      {"reply", R"({"id":7,"result":{}})", ReceiveAction::kQueueReply},
      {"reply holding an event name",
       R"({"id":7,"result":{"x":"Page.javascriptDialogOpening Runtime.consoleAPICalled"}})",
       ReceiveAction::kQueueReply},
      {"error reply with id first", R"({"id":7,"error":{"code":-32601}})",
       ReceiveAction::kQueueReply},
      {"error reply", R"({"error":{"code":-32000,"message":"x"},"id":3})",
       ReceiveAction::kQueueErrorReply},
      {"queued event, first list", R"({"method":"Runtime.executionContextCreated","params":{}})",
       ReceiveAction::kQueueEvent},
      {"interception on the Fetch domain", R"({"method":"Fetch.requestPaused","params":{}})",
       ReceiveAction::kQueueEvent},
      {"queued event, second list", R"({"method":"Network.requestWillBeSent","params":{}})",
       ReceiveAction::kQueueEvent},
      {"prefix of a listed name", R"({"method":"Network.responseReceivedExtraInfo","params":{}})",
       ReceiveAction::kQueueEvent},
      {"console", R"({"method":"Runtime.consoleAPICalled","params":{"type":"log"}})",
       ReceiveAction::kConsole},
      {"dropped event", R"({"method":"Page.frameNavigated","params":{}})", ReceiveAction::kDrop},
      {"longest name within the peek",
       R"({"method":"Network.webSocketHandshakeResponseReceived","params":{}})",
       ReceiveAction::kQueueEvent},
      {"name beyond the peek",
       R"({"method":"Xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx","params":{"a":"Page.windowOpen"}})",
       ReceiveAction::kDrop},
      {"case differs", R"({"method":"page.windowOpen"})", ReceiveAction::kDrop},
      {"empty", "", ReceiveAction::kDrop},
      {"short", "{\"id\"", ReceiveAction::kDrop},
  };
  for (const auto& c : cases) {
    // The case name is streamed into the failure message, so a failing row is identified without a
    // debugger.
    EXPECT_EQ(ClassifyMessage(c.message), c.action) << c.name;
  }
}

TEST(Classify, NameMustStartAfterTheMethodKey) {
  // The search starts at the 11th byte: a name that begins earlier is missed.
  EXPECT_EQ(ClassifyMessage("Page.windowOpen......"), ReceiveAction::kDrop);
  // "0123456789" is exactly ten bytes, so the listed name starts at the 11th byte and is found.
  // With no leading bytes, the same name is missed.
  EXPECT_EQ(ClassifyMessage("0123456789Page.windowOpen"), ReceiveAction::kQueueEvent);
}

TEST(DispatchKey, BuildAndSplit) {
  EXPECT_EQ(BuildDispatchKey(12, 12, MessageKind::kReply), "12+-*/12+-*/1");
  EXPECT_EQ(BuildDispatchKey(5, 9, MessageKind::kEvent), "5+-*/9+-*/0");
  const DispatchKeyParts parts = SplitDispatchKey("7+-*/8+-*/2");
  EXPECT_EQ(parts.pageKey, 7);
  EXPECT_EQ(parts.connectionId, 8);
  EXPECT_EQ(parts.kind, "2");
  // An input without separators yields zeroed or empty parts rather than failing.
  const DispatchKeyParts broken = SplitDispatchKey("garbage");
  EXPECT_EQ(broken.pageKey, 0);
  EXPECT_EQ(broken.kind, "");
}

// The id is read from the digits after the "id" key up to the next comma. A missing comma, a comma
// past the first 55 bytes, an empty number or an overflowing value all give 0. The second row is
// 2^53+1, which a double cannot hold exactly, so it is read as an integer.
TEST(ReplyId, ReadFromTheRawBytes) {
  struct Case {
    std::string message;
    int64_t id;
  } cases[] = {
      {R"({"id":7,"result":{}})", 7},
      {R"({"id":9007199254740993,"result":{}})", 9007199254740993LL},
      {R"({"id":12})", 0},                                          // no comma
      {"{\"id\":1" + std::string(60, '0') + ",\"result\":{}}", 0},  // comma beyond 55 bytes
      {R"({"id":,"result":{}})", 0},
      {R"({"id":99999999999999999999,"result":{}})", 0},  // does not fit 64 bits
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplyIdFromRaw(c.message), c.id) << c.message;
  }
}

TEST(ReplyId, LeadingIntegerLimits) {
  // Overflow by one past INT64_MAX gives 0, not a clamped value. INT64_MIN itself is still
  // accepted.
  EXPECT_EQ(LeadingInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(LeadingInt64("9223372036854775808"), 0);
  EXPECT_EQ(LeadingInt64("-9223372036854775808"), INT64_MIN);
  // Leading whitespace is skipped and reading stops at the first non-digit. A leading non-digit
  // gives 0.
  EXPECT_EQ(LeadingInt64(" 42x"), 42);
  EXPECT_EQ(LeadingInt64("x42"), 0);
}

}  // namespace
}  // namespace devtools
