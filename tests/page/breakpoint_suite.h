// Breakpoints on the page session and its child sessions, written once over
// the controller type and instantiated for PageController (tests/page) and
// BrowserController (tests/browser). Child sessions are seeded context rows or
// children the fake browser attaches; each session answers a breakpoint with
// an id naming itself.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devtools/core.h"
#include "devtools/override_kinds.h"
#include "tests/page/settings_suite.h"

namespace page::testing {

// Copies the global rows of one page in table order while holding gBreakpointLock, so the checks
// that follow run on a snapshot without the lock.
inline std::vector<devtools::BreakpointRow> BreakpointRowsOf(int32_t pageKey) {
  std::vector<devtools::BreakpointRow> rows;
  std::lock_guard<platform::RecursiveLock> guard(devtools::gBreakpointLock);
  for (const auto& row : devtools::gBreakpointRows) {
    if (row.pageKey == pageKey) rows.push_back(row);
  }
  return rows;
}

// "id@session" for each row, in table order.
inline Strings RowIds(int32_t pageKey) {
  // A page row has an empty session id and shows as "page-3@"; a child row shows as "S1-4@S1".
  Strings ids;
  for (const auto& row : BreakpointRowsOf(pageKey))
    ids.push_back(row.breakpointId + "@" + row.sessionId);
  return ids;
}

// Method names that pick which commands the responder answers and which sent messages Sent
// collects.
inline constexpr const char* kSetMethod = "Debugger.setBreakpointByUrl";
inline constexpr const char* kRemoveMethod = "Debugger.removeBreakpoint";

template <typename Session>
class BreakpointSession : public SettingsSession<Session> {
 protected:
  // Answers only setBreakpointByUrl; returning nullopt leaves every other command to the peer's
  // default handling.
  void SetUp() override {
    SettingsSession<Session>::SetUp();
    this->peer_.SetResponder(
        [this](const testsupport::PeerMessage& m) -> std::optional<PeerAnswer> {
          if (m.method != kSetMethod) return std::nullopt;
          // A message without a session id is the page's own.
          const std::string session = m.sessionId.empty() ? "page" : m.sessionId;
          if (silent_.count(session)) return PeerAnswer::None();
          if (refusing_.count(session)) {
            return PeerAnswer::Error(
                R"({"code":-32000,"message":"Breakpoint at specified location already exists."})");
          }
          // Each id is the session name plus a counter that all sessions share and that only
          // successful answers bump. If the page and then S1 are answered, the ids are "page-1"
          // and "S1-2", and a second pass gives "page-3" and "S1-4".
          return PeerAnswer::Result(R"({"breakpointId":")" + session + "-" +
                                    std::to_string(++answered_) + "\"}");
        });
  }
  void TearDown() override {
    // Cleared before the base teardown, because the responder captures this and must not be called
    // after the fixture is torn down.
    this->peer_.SetResponder(nullptr);
    SettingsSession<Session>::TearDown();
  }

  // Messages of `method` in the order sent, without ids.
  Strings Sent(const std::string& method) {
    Strings found;
    for (const auto& message : this->peer_.Messages(kTarget)) {
      if (message.method == method) found.push_back(message.withoutId);
    }
    return found;
  }

  std::set<std::string> silent_;    // sessions ("page" for the page) that do not answer
  std::set<std::string> refusing_;  // sessions that answer with an error
  // Count of successful answers, used to build the ids above.
  int answered_ = 0;
};

TYPED_TEST_SUITE_P(BreakpointSession);

// With no child session each call sends one command, to the page alone.
TYPED_TEST_P(BreakpointSession, OnePassWithoutChildren) {
  TypeParam session;
  this->Connect(session);
  // 断点 in code page 936.
  const std::string tag = "\xB6\xCF\xB5\xE3";
  // A plain URL breakpoint; the command carries url and an explicitly empty condition.
  EXPECT_TRUE(session.SetBreakpointByUrl("https://example.com/a.js", 3, 5));
  // The true flag turns the text into urlRegex. The tag never reaches the wire and is kept only in
  // the row and the record.
  EXPECT_TRUE(session.SetBreakpointByUrl(".*/b\\.js$", 0, 0, true, "x > 1", tag));
  EXPECT_EQ(
      this->Sent(kSetMethod),
      (Strings{
          R"({"method":"Debugger.setBreakpointByUrl","params":{"lineNumber":3,"url":"https://example.com/a.js","columnNumber":5,"condition":""}})",
          R"({"method":"Debugger.setBreakpointByUrl","params":{"lineNumber":0,"urlRegex":".*/b\\.js$","columnNumber":0,"condition":"x > 1"}})"}));

  const auto rows = BreakpointRowsOf(this->pageKey_);
  ASSERT_EQ(rows.size(), 2u);
  // The second answer gives "page-2", and the page's row keeps an empty session id.
  EXPECT_EQ(rows[1].breakpointId, "page-2");
  EXPECT_EQ(rows[1].name, tag);
  EXPECT_EQ(rows[1].url, ".*/b\\.js$");
  EXPECT_EQ(rows[1].lineNumber, 0);
  EXPECT_EQ(rows[1].sessionId, "");
  EXPECT_EQ(rows[1].isRegex, 1);
  EXPECT_EQ(rows[1].condition, "x > 1");
  EXPECT_EQ(rows[0].columnNumber, 5);

  // There is one record per breakpoint. flag1 holds the regex flag, and text1 to text3 hold the
  // url, condition and tag. int1 and int2 hold the line and column.
  const auto records = RecordsOf(this->pageKey_, devtools::kOverrideBreakpoint);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].flag1, 1);
  EXPECT_EQ(records[1].flag2, 0);
  EXPECT_EQ(records[1].text1, ".*/b\\.js$");
  EXPECT_EQ(records[1].text2, "x > 1");
  EXPECT_EQ(records[1].text3, tag);
  EXPECT_EQ(records[0].int1, 3);
  EXPECT_EQ(records[0].int2, 5);
}

TYPED_TEST_P(BreakpointSession, SettingAgainKeepsOneRecordAndReplacesRows) {
  TypeParam session;
  this->Connect(session);
  // The seeded frame F1 makes S1 a child, so each call sends to the page and to S1.
  this->SeedFrame("F1", "S1");
  ASSERT_TRUE(session.SetBreakpointByUrl("a.js", 1, 0));
  ASSERT_TRUE(session.SetBreakpointByUrl("a.js", 1, 0));
  // The second pass replaces the first pass's rows (page-1, S1-2) instead of adding to them.
  EXPECT_EQ(RowIds(this->pageKey_), (Strings{"page-3@", "S1-4@S1"}));
  // Chromium refuses a breakpoint it has: no id, the rows stay.
  this->refusing_ = {"page", "S1"};
  EXPECT_FALSE(session.SetBreakpointByUrl("a.js", 1, 0));
  EXPECT_EQ(RowIds(this->pageKey_), (Strings{"page-3@", "S1-4@S1"}));
  EXPECT_EQ(RecordsOf(this->pageKey_, devtools::kOverrideBreakpoint).size(), 1u);
  // Three calls to two sessions give six commands.
  EXPECT_EQ(this->Sent(kSetMethod).size(), 6u);
}

TYPED_TEST_P(BreakpointSession, PageAnswersDecideWhatIsKept) {
  TypeParam session;
  this->Connect(session);
  this->SeedFrame("F1", "S1");
  this->SeedFrame("F2", "S2");
  // An error from the page: the children are still tried; no record.
  this->refusing_ = {"page"};
  this->silent_ = {"S1"};
  EXPECT_TRUE(session.SetBreakpointByUrl("a.js", 1, 0));
  // S2 takes counter value 1, because neither the refused page nor the silent S1 bumps it. The
  // call still reports success.
  EXPECT_EQ(RowIds(this->pageKey_), (Strings{"S2-1@S2"}));
  EXPECT_TRUE(RecordsOf(this->pageKey_, devtools::kOverrideBreakpoint).empty());

  // A silent page: no child is addressed, nothing is kept.
  this->peer_.ClearMessages();
  this->silent_ = {"page"};
  // Only the page's command goes out, and the S2 row from the first call is untouched.
  EXPECT_FALSE(session.SetBreakpointByUrl("b.js", 1, 0));
  EXPECT_EQ(this->peer_.Methods(kTarget), Strings{kSetMethod});
  EXPECT_EQ(RowIds(this->pageKey_), (Strings{"S2-1@S2"}));
  EXPECT_TRUE(RecordsOf(this->pageKey_, devtools::kOverrideBreakpoint).empty());
}

// The kept record, replayed on a child attached later, gives that child the
// command an existing child got, and a row of its own.
TYPED_TEST_P(BreakpointSession, LaterChildrenGetTheSameCommand) {
  TypeParam session;
  this->Connect(session);
  this->SeedFrame("F1", "S1");
  const std::string utf8Condition = "x == '\xE4\xB8\xAD'";  // 中
  ASSERT_TRUE(
      session.SetBreakpointByUrl("^https://a\\.test/", 7, 2, true, utf8Condition, "tag", true));
  // One condition is given in code page 936, the other in UTF-8 with the trailing true. The checks
  // below show that both reach the wire as UTF-8.
  ASSERT_TRUE(session.SetBreakpointByUrl("https://a.test/c.js", 9, 0, false, "\xD6\xD0", "t2"));
  // Attaching C1 replays the kept records, so C1 gets both breakpoints.
  this->AttachChild("C1");
  const Strings existing = this->SentTo("S1", kSetMethod);
  const Strings replayed = this->SentTo("C1", kSetMethod);
  ASSERT_EQ(existing.size(), 2u);
  ASSERT_EQ(replayed.size(), 2u);
  // Only params are compared, since the session ids differ.
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(ParamsOf(replayed[i]), ParamsOf(existing[i]));
  EXPECT_NE(existing[0].find(R"("condition":"x == '中'")"), std::string::npos) << existing[0];
  EXPECT_NE(existing[1].find(R"("condition":"中")"), std::string::npos) << existing[1];

  const auto rows = BreakpointRowsOf(this->pageKey_);
  // Two breakpoints on the page and S1 give rows 0 to 3. The replay adds C1's rows 4 and 5 in
  // breakpoint order, and C1's row keeps the condition as the UTF-8 text passed.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[4].sessionId, "C1");
  EXPECT_EQ(rows[4].name, "tag");
  EXPECT_EQ(rows[4].isRegex, 1);
  EXPECT_EQ(rows[4].condition, utf8Condition);
  EXPECT_EQ(rows[5].url, "https://a.test/c.js");
}

// A removal must match the url, line, column, regex flag, condition and tag. Any mismatch returns
// false and sends nothing.
TYPED_TEST_P(BreakpointSession, RemovalNamesTheBreakpointByEveryArgument) {
  TypeParam session;
  this->Connect(session);
  this->SeedFrame("F1", "S1");
  ASSERT_TRUE(session.SetBreakpointByUrl("a.js", 1, 0, false, "c", "tag"));
  this->peer_.ClearMessages();
  for (const auto& [condition, tag] : {std::pair{"other", "tag"}, std::pair{"c", "other"}}) {
    EXPECT_FALSE(session.RemoveBreakpoint("a.js", 1, 0, false, condition, tag));
  }
  EXPECT_FALSE(session.RemoveBreakpoint("a.js", 1, 0, true, "c", "tag"));
  EXPECT_TRUE(this->peer_.Messages().empty());
  EXPECT_EQ(BreakpointRowsOf(this->pageKey_).size(), 2u);
  EXPECT_EQ(RecordsOf(this->pageKey_, devtools::kOverrideBreakpoint).size(), 1u);

  // The removal is addressed by the stored ids, page first, and then clears both the rows and the
  // record.
  EXPECT_TRUE(session.RemoveBreakpoint("a.js", 1, 0, false, "c", "tag"));
  EXPECT_EQ(
      this->Sent(kRemoveMethod),
      (Strings{
          R"({"method":"Debugger.removeBreakpoint","params":{"breakpointId":"page-1"}})",
          R"({"sessionId":"S1","method":"Debugger.removeBreakpoint","params":{"breakpointId":"S1-2"}})"}));
  EXPECT_TRUE(BreakpointRowsOf(this->pageKey_).empty());
  EXPECT_TRUE(RecordsOf(this->pageKey_, devtools::kOverrideBreakpoint).empty());
}

TYPED_TEST_P(BreakpointSession, RemovalWithoutAPageRowSendsNothing) {
  TypeParam session;
  this->Connect(session);
  this->SeedFrame("F1", "S1");
  // The refused page leaves only S1's row and no record; a record is then added by hand.
  this->refusing_ = {"page"};
  ASSERT_TRUE(session.SetBreakpointByUrl("a.js", 1, 0));
  // A record of the breakpoint as an earlier page answer would have left it.
  devtools::OverrideRecord record;
  record.kind = devtools::kOverrideBreakpoint;
  record.text1 = "a.js";
  record.int1 = 1;
  record.pageKey = this->pageKey_;
  AddRecord(record);
  this->peer_.ClearMessages();
  // Without a page row nothing is sent, not even to S1, yet the call still drops S1's row and the
  // record.
  EXPECT_FALSE(session.RemoveBreakpoint("a.js", 1, 0));
  EXPECT_TRUE(this->peer_.Messages().empty());
  EXPECT_TRUE(BreakpointRowsOf(this->pageKey_).empty());
  EXPECT_TRUE(RecordsOf(this->pageKey_, devtools::kOverrideBreakpoint).empty());
}

TYPED_TEST_P(BreakpointSession, EachChildSessionGetsOneRemoval) {
  TypeParam session;
  this->Connect(session);
  // S1 hosts two frames, so it is listed twice.
  this->SeedFrame("F1", "S1");
  this->SeedFrame("F2", "S1");
  // S1 is sent the command once per listing, using ids 2 and 3; only the latest row per session is
  // kept.
  ASSERT_TRUE(session.SetBreakpointByUrl("a.js", 1, 0));
  EXPECT_EQ(RowIds(this->pageKey_), (Strings{"page-1@", "S1-3@S1"}));
  // The row of a session that is no child any more leaves silently.
  {
    std::lock_guard<platform::RecursiveLock> guard(devtools::gBreakpointLock);
    // A row for session GONE, which is no child of this page.
    devtools::gBreakpointRows.push_back(
        {"gone-9", "", "a.js", 1, 0, this->pageKey_, "GONE", 0, ""});
  }
  this->peer_.ClearMessages();
  // The page's silence is its failure; the child still gets nothing then.
  this->peer_.Script(kRemoveMethod, PeerAnswer::None(), 1);
  EXPECT_FALSE(session.RemoveBreakpoint("a.js", 1, 0));
  EXPECT_EQ(this->peer_.Methods(kTarget), Strings{kRemoveMethod});
  // Even on failure every row of the page is gone, GONE's included, and S1 got no removal.
  EXPECT_TRUE(BreakpointRowsOf(this->pageKey_).empty());

  // The counter goes on: page-4, then S1-5 and S1-6 for the two listings, so the kept S1 row is
  // S1-6.
  ASSERT_TRUE(session.SetBreakpointByUrl("a.js", 1, 0));
  this->peer_.ClearMessages();
  EXPECT_TRUE(session.RemoveBreakpoint("a.js", 1, 0));
  // Despite the two listings, S1 gets a single removal.
  EXPECT_EQ(
      this->Sent(kRemoveMethod),
      (Strings{
          R"({"method":"Debugger.removeBreakpoint","params":{"breakpointId":"page-4"}})",
          R"({"sessionId":"S1","method":"Debugger.removeBreakpoint","params":{"breakpointId":"S1-6"}})"}));
}

TYPED_TEST_P(BreakpointSession, SwitchesReachEverySessionPageFirst) {
  TypeParam session;
  this->Connect(session);
  this->SeedFrame("F1", "S1");
  const std::string on = R"("method":"Debugger.setBreakpointsActive","params":{"active":true}})";
  const std::string off = R"("method":"Debugger.setBreakpointsActive","params":{"active":false}})";
  // Each switch goes to the page, then to S1. The alternative form sends the same active:false as
  // SetBreakpointsInactive, and no record is kept.
  EXPECT_TRUE(session.SetBreakpointsActive());
  EXPECT_TRUE(session.SetBreakpointsInactive());
  EXPECT_TRUE(session.SetBreakpointsActiveAlt());
  EXPECT_EQ(this->peer_.WithoutIds(kTarget),
            (Strings{"{" + on, R"({"sessionId":"S1",)" + on, "{" + off,
                     R"({"sessionId":"S1",)" + off, "{" + off, R"({"sessionId":"S1",)" + off}));
  EXPECT_TRUE(RecordsOf(this->pageKey_).empty());

  this->peer_.ClearMessages();
  this->peer_.Script("Debugger.setBreakpointsActive", PeerAnswer::None(), 1);
  // A silent page fails the switch, and S1 is never addressed.
  EXPECT_FALSE(session.SetBreakpointsActive());
  EXPECT_EQ(this->peer_.WithoutIds(kTarget), Strings{"{" + on});
}

// The session is never connected, so every call fails before sending, and the row seeded for page
// key 0 stays.
TYPED_TEST_P(BreakpointSession, WithoutAConnectionNothingHappens) {
  TypeParam session;
  {
    std::lock_guard<platform::RecursiveLock> guard(devtools::gBreakpointLock);
    devtools::gBreakpointRows.push_back({"b", "", "a.js", 1, 0, 0, "", 0, ""});
  }
  EXPECT_FALSE(session.SetBreakpointByUrl("a.js", 1, 0));
  EXPECT_FALSE(session.RemoveBreakpoint("a.js", 1, 0));
  EXPECT_FALSE(session.SetBreakpointsActive());
  EXPECT_FALSE(session.SetBreakpointsInactive());
  EXPECT_TRUE(this->peer_.Messages().empty());
  EXPECT_EQ(BreakpointRowsOf(0).size(), 1u);
}

// Each test of the suite must be named here for the instantiations to run it.
REGISTER_TYPED_TEST_SUITE_P(BreakpointSession, OnePassWithoutChildren,
                            SettingAgainKeepsOneRecordAndReplacesRows, PageAnswersDecideWhatIsKept,
                            LaterChildrenGetTheSameCommand,
                            RemovalNamesTheBreakpointByEveryArgument,
                            RemovalWithoutAPageRowSendsNothing, EachChildSessionGetsOneRemoval,
                            SwitchesReachEverySessionPageFirst, WithoutAConnectionNothingHappens);

}  // namespace page::testing
