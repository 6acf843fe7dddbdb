// The page WebSocket hook on the fake browser, written once over the
// controller type and instantiated for PageController (tests/page, sockets
// named by record) and BrowserController (tests/browser, sockets by number).
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "devtools/core.h"
#include "devtools/override_kinds.h"
#include "foundation/json/json_document.h"
#include "page/web_socket_hook_scripts.h"
#include "platform/codepage.h"
#include "tests/page/settings_suite.h"

namespace page::testing {

// The socket argument each controller takes.
template <typename Session>
auto SocketArg(int32_t id) {
  if constexpr (requires(Session s, HookedSocketInfo socket) {
                  s.SendHookedSocketText("", socket);
                }) {
    return HookedSocketInfo{id, "", 0, ""};
  } else {
    return id;
  }
}

inline Strings HookEntries() {
  std::lock_guard<platform::RecursiveLock> guard(devtools::gOverrideLock);
  return devtools::gWebSocketHookList;
}

template <typename Session>
class WebSocketHookSession : public SettingsSession<Session> {
 protected:
  // The evaluations sent so far: "expression", and the context and session
  // they went to when not the page's default.
  Strings Evaluations() {
    Strings scripts;
    for (const auto& message : this->peer_.Messages(kTarget)) {
      if (message.method != "Runtime.evaluate") continue;
      foundation::JsonDocument document;
      if (!document.Parse(message.raw, true)) continue;
      std::string script = document.GetValueByPointer("/params/expression").GetString(true);
      if (document.GetValueByPointer("/params").HasMember("contextId")) {
        script += " @" + std::to_string(document.GetValueByPointer("/params/contextId").GetInt()) +
                  " " + message.sessionId;
      }
      scripts.push_back(std::move(script));
    }
    return scripts;
  }
  // The next evaluation's answer: a remote object.
  void AnswerNext(const std::string& remote) {
    this->peer_.Script("Runtime.evaluate", PeerAnswer::Result(R"({"result":)" + remote + "}"), 1);
  }
  std::string Identifier(int n) {
    return std::to_string(n) + "+-*/" + std::to_string(this->pageKey_);
  }
};

TYPED_TEST_SUITE_P(WebSocketHookSession);

TYPED_TEST_P(WebSocketHookSession, InstalledOncePerPageUntilUninstalled) {
  TypeParam session;
  this->Connect(session);
  for (const char* id : {"3", "4"}) {
    this->peer_.Script("Page.addScriptToEvaluateOnNewDocument",
                       PeerAnswer::Result(std::string(R"({"identifier":")") + id + "\"}"), 1);
  }
  EXPECT_TRUE(session.InstallWebSocketHook());
  EXPECT_TRUE(session.InstallWebSocketHook());
  const auto messages = this->peer_.Messages(kTarget);
  ASSERT_EQ(messages.size(), 1u);
  foundation::JsonDocument added;
  ASSERT_TRUE(added.Parse(messages[0].raw, true));
  EXPECT_EQ(added.GetValueByPointer("/params/source").GetString(true),
            platform::GbkToUtf8(kWebSocketHookScript));
  EXPECT_EQ(HookEntries(), Strings{this->Identifier(3)});
  EXPECT_EQ(RecordsOf(this->pageKey_, devtools::kOverrideInitScript).size(), 1u);

  this->peer_.ClearMessages();
  EXPECT_TRUE(session.UninstallWebSocketHook());
  EXPECT_EQ(
      this->peer_.WithoutIds(kTarget),
      Strings{
          R"({"method":"Page.removeScriptToEvaluateOnNewDocument","params":{"identifier":"3"}})"});
  EXPECT_TRUE(HookEntries().empty());
  EXPECT_TRUE(RecordsOf(this->pageKey_, devtools::kOverrideInitScript).empty());
  // Nothing left to remove.
  this->peer_.ClearMessages();
  EXPECT_TRUE(session.UninstallWebSocketHook());
  EXPECT_TRUE(this->peer_.Messages().empty());

  // Installed again after an uninstall: the script is added anew.
  EXPECT_TRUE(session.InstallWebSocketHook());
  EXPECT_EQ(this->peer_.Methods(kTarget), Strings{"Page.addScriptToEvaluateOnNewDocument"});
  EXPECT_EQ(HookEntries(), Strings{this->Identifier(4)});
}

TYPED_TEST_P(WebSocketHookSession, FailuresKeepNoEntry) {
  TypeParam unbound;
  EXPECT_FALSE(unbound.InstallWebSocketHook());
  EXPECT_FALSE(unbound.UninstallWebSocketHook());
  TypeParam session;
  this->Connect(session);
  this->peer_.Script("Page.addScriptToEvaluateOnNewDocument", PeerAnswer::None(), 1);
  EXPECT_FALSE(session.InstallWebSocketHook());
  this->peer_.Script("Page.addScriptToEvaluateOnNewDocument", PeerAnswer::Error(), 1);
  EXPECT_FALSE(session.InstallWebSocketHook());
  EXPECT_TRUE(HookEntries().empty());
  EXPECT_TRUE(RecordsOf(this->pageKey_).empty());

  // An unanswered removal fails, but the entry goes with the script's rows.
  this->peer_.Script("Page.addScriptToEvaluateOnNewDocument",
                     PeerAnswer::Result(R"({"identifier":"5"})"), 1);
  ASSERT_TRUE(session.InstallWebSocketHook());
  this->peer_.Script("Page.removeScriptToEvaluateOnNewDocument", PeerAnswer::None(), 1);
  EXPECT_FALSE(session.UninstallWebSocketHook());
  EXPECT_TRUE(HookEntries().empty());
}

// Removing every script of the page takes the hook's with it: the next
// install adds it again.
TYPED_TEST_P(WebSocketHookSession, AnEntryWithoutItsScriptDoesNotCount) {
  TypeParam session;
  this->Connect(session);
  for (const char* id : {"3", "4"}) {
    this->peer_.Script("Page.addScriptToEvaluateOnNewDocument",
                       PeerAnswer::Result(std::string(R"({"identifier":")") + id + "\"}"), 1);
  }
  ASSERT_TRUE(session.InstallWebSocketHook());
  ASSERT_TRUE(session.RemoveAllScriptsOnNewDocument());
  this->peer_.ClearMessages();
  EXPECT_TRUE(session.InstallWebSocketHook());
  EXPECT_EQ(this->peer_.Methods(kTarget), Strings{"Page.addScriptToEvaluateOnNewDocument"});
  EXPECT_EQ(HookEntries(), Strings{this->Identifier(4)});
}

TYPED_TEST_P(WebSocketHookSession, ReleasingThePageDropsItsEntry) {
  TypeParam session;
  this->Connect(session);
  const int32_t pageKey = this->pageKey_;
  const std::string other = "7+-*/" + std::to_string(pageKey + 1000);
  const std::string longer = "7+-*/" + std::to_string(pageKey) + "0";
  {
    std::lock_guard<platform::RecursiveLock> guard(devtools::gOverrideLock);
    devtools::gWebSocketHookList = {other, longer};
  }
  this->peer_.Script("Page.addScriptToEvaluateOnNewDocument",
                     PeerAnswer::Result(R"({"identifier":"3"})"), 1);
  ASSERT_TRUE(session.InstallWebSocketHook());
  EXPECT_EQ(HookEntries(), (Strings{other, longer, this->Identifier(3)}));
  session.Release();
  EXPECT_EQ(HookEntries(), (Strings{other, longer}));
}

TYPED_TEST_P(WebSocketHookSession, SocketScriptsAndTheirAnswers) {
  TypeParam session;
  this->Connect(session);
  const auto socket = SocketArg<TypeParam>(2);
  const std::string frame = "7+-*/S1";

  this->AnswerNext(R"({"type":"boolean","value":true})");
  EXPECT_TRUE(session.SendHookedSocketText("it's\r\n", socket, frame));
  this->AnswerNext(R"({"type":"undefined"})");  // a document without the hook
  EXPECT_FALSE(session.SendHookedSocketBytes({1, 2, 255}, socket));
  this->AnswerNext(R"({"type":"boolean","value":false})");
  EXPECT_FALSE(session.SendHookedSocketScriptData("data=1;", socket));
  this->AnswerNext(R"({"type":"boolean","value":true})");
  EXPECT_TRUE(session.AddSocketRewriteRule("a", "b", 0, 2, false, socket));
  this->AnswerNext(R"({"type":"boolean","value":true})");
  EXPECT_TRUE(session.RemoveSocketRewriteRule("a", "b", 0, 2, true, socket, {}, true));
  // A thrown error is an answer: the filter needs no hook.
  this->AnswerNext(R"({"type":"object","subtype":"error"},"exceptionDetails":{"exceptionId":1})");
  EXPECT_TRUE(session.SetSocketFilterFunction("data+=1;", true, socket));
  this->peer_.Script("Runtime.evaluate", PeerAnswer::None(), 1);
  EXPECT_FALSE(session.SetSocketFilterFunction("", false, socket));

  EXPECT_EQ(this->Evaluations(),
            (Strings{SendHookedSocketTextScript("it's\n", 2) + " @7 S1",
                     platform::GbkToUtf8(SendHookedSocketBytesScript({1, 2, 255}, 2)),
                     SendHookedSocketScriptDataScript("data=1;", 2),
                     platform::GbkToUtf8(SocketRewriteRuleScript(RuleChange::kAdd, "a", "b", 0, 2,
                                                                 SocketDirection::kSend, 2)),
                     platform::GbkToUtf8(SocketRewriteRuleScript(RuleChange::kRemove, "a", "b", 0,
                                                                 2, SocketDirection::kReceive, 2)),
                     SocketFilterFunctionScript("data+=1;", SocketDirection::kReceive, 2),
                     SocketFilterFunctionScript("", SocketDirection::kSend, 2)}));
}

TYPED_TEST_P(WebSocketHookSession, ListAndInfoReadThePagesAnswer) {
  TypeParam session;
  this->Connect(session);
  std::vector<HookedSocketInfo> sockets{{9, "", 0, ""}};
  this->AnswerNext(
      R"({"type":"string","value":"{\"zu\":[{\"Kestrom_WS_ID\":1,\"binaryType\":\"blob\",\"readyState\":1,\"url\":\"ws://h/\u8aa0\"},{\"Kestrom_WS_ID\":2,\"binaryType\":\"arraybuffer\",\"readyState\":3,\"url\":\"ws://h/b\"}]}"})");
  EXPECT_EQ(session.ListHookedSockets(sockets), 2);
  ASSERT_EQ(sockets.size(), 2u);
  EXPECT_EQ(sockets[0].url, "ws://h/\xD5\x5C");
  EXPECT_EQ(sockets[1].id, 2);
  EXPECT_EQ(sockets[1].binaryType, "arraybuffer");
  EXPECT_EQ(sockets[1].readyState, 3);

  this->AnswerNext(R"({"type":"undefined"})");
  EXPECT_EQ(session.ListHookedSockets(sockets), 0);
  EXPECT_TRUE(sockets.empty());

  HookedSocketInfo socket{2, "old", 1, "old"};
  this->AnswerNext(
      R"({"type":"string","value":"{\"binaryType\":\"blob\",\"readyState\":2,\"url\":\"ws://h/b\"}"})");
  EXPECT_TRUE(session.GetHookedSocketInfo(socket));
  EXPECT_EQ(socket.id, 2);
  EXPECT_EQ(socket.url, "ws://h/b");
  EXPECT_EQ(socket.readyState, 2);
  this->AnswerNext(R"({"type":"undefined"})");
  EXPECT_FALSE(session.GetHookedSocketInfo(socket));
  EXPECT_EQ(socket.url, "ws://h/b");
  EXPECT_EQ(this->Evaluations(),
            (Strings{ListHookedSocketsScript(), ListHookedSocketsScript(),
                     GetHookedSocketInfoScript(2), GetHookedSocketInfoScript(2)}));
}

REGISTER_TYPED_TEST_SUITE_P(WebSocketHookSession, InstalledOncePerPageUntilUninstalled,
                            FailuresKeepNoEntry, AnEntryWithoutItsScriptDoesNotCount,
                            ReleasingThePageDropsItsEntry, SocketScriptsAndTheirAnswers,
                            ListAndInfoReadThePagesAnswer);

}  // namespace page::testing
