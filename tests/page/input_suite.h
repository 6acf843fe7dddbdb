// Keyboard, mouse and touch input as both controllers send it, written once
// over the controller type and instantiated in tests/page and tests/browser.
// The fake debugging port records every message; they are compared without
// their ids.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devtools/transport.h"
#include "page/session_types.h"
#include "tests/page/session_suite.h"

namespace page::testing {

using Clock = std::chrono::steady_clock;

// Wraps params in the method envelope the peer records once ids are stripped. Comparisons are
// whole-string, so the member order in `params` must match the controller's output exactly.
inline std::string KeyEvent(const std::string& params) {
  return R"({"method":"Input.dispatchKeyEvent","params":)" + params + "}";
}
inline std::string MouseEvent(const std::string& params) {
  return R"({"method":"Input.dispatchMouseEvent","params":)" + params + "}";
}
inline std::string TouchEvent(const std::string& params) {
  return R"({"method":"Input.dispatchTouchEvent","params":)" + params + "}";
}

// When each message reached the peer, in the order they came.
class Arrivals {
 public:
  // Every message the peer receives appends its arrival time, so index i in times_ is the i-th
  // message after construction. Returning an empty optional adds no answer of its own.
  explicit Arrivals(FakeDevToolsPeer& peer) : peer_(peer) {
    peer_.SetResponder([this](const testsupport::PeerMessage&) {
      std::lock_guard lock(mutex_);
      times_.push_back(Clock::now());
      return std::optional<PeerAnswer>();
    });
  }
  // The responder captures `this`, so it is cleared here; a message arriving after the Arrivals
  // object is gone would otherwise reach a destroyed object.
  ~Arrivals() { peer_.SetResponder(nullptr); }

  // Milliseconds between the arrivals of messages `from` and `to`.
  int64_t GapMs(size_t from, size_t to) const {
    // The lock is needed because the responder appends to times_ while this reads it.
    std::lock_guard lock(mutex_);
    // Gives -1 when message `to` has not arrived yet. `from` is not checked, so callers must pass
    // from <= to.
    if (to >= times_.size()) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(times_[to] - times_[from]).count();
  }

 private:
  FakeDevToolsPeer& peer_;
  // Mutable so the const GapMs can still lock it.
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> times_;
};

// Fixture over the controller type, so one body of tests checks each controller that instantiates
// the suite against the same fake peer.
template <typename Session>
class InputWire : public FakeBrowserTest {
 protected:
  void SetUp() override {
    FakeBrowserTest::SetUp();
    // Bound to the fake peer's page URL for kTarget; every later wait and message read uses that
    // same target.
    session_.BindToWebSocketUrl(peer_.PageUrl(kTarget));
    ASSERT_TRUE(session_.EnsureConnected());
    // Messages sent while connecting are dropped, so each test's first Sent() sees only its own
    // input.
    peer_.ClearMessages();
  }
  void TearDown() override {
    // The session is released before the base teardown, while the peer it talks to still exists.
    session_.Release();
    FakeBrowserTest::TearDown();
  }

  // The messages once `count` of them arrived; then forgets them.
  Strings Sent(size_t count) {
    // Waits up to 2000 ms for `count` messages. A miss is recorded but not fatal, so the
    // comparison that follows still reports what did arrive.
    EXPECT_TRUE(peer_.WaitMessages(count, kTarget, 2000)) << "expected " << count;
    // Anything beyond `count` would arrive right behind.
    std::this_thread::sleep_for(std::chrono::milliseconds(count == 0 ? 50 : 20));
    Strings sent = peer_.WithoutIds(kTarget);
    // Clearing here lets the next Sent() call start counting from zero.
    peer_.ClearMessages();
    return sent;
  }

  // A swipe of three 40 px steps (200 ms each) upward from (100, 400), which
  // waits `waitedInAll`; the gaps in ms between the arrivals of its six
  // messages. A busy machine shifts arrivals by tens of ms, so a gap tells a
  // wait by being over 100.
  std::vector<int64_t> SwipeGaps(std::chrono::milliseconds waitedInAll) {
    // Constructed before Swipe so that the first recorded arrival is the touchStart.
    Arrivals arrivals(peer_);
    const auto start = Clock::now();
    // Trace for (100, 400), dy -120, step 40: 120 / 40 = 3 moves to y 360, 320 and 280. The last
    // point is sent once more, then touchEnd, which makes six messages.
    EXPECT_TRUE(session_.Swipe(100, 400, 0, -120, 40));
    EXPECT_GE(Clock::now() - start, waitedInAll);
    const auto move = [](int y) {
      return TouchEvent(R"({"touchPoints":[{"x":100,"y":)" + std::to_string(y) +
                        R"(}],"type":"touchMove"})");
    };
    EXPECT_EQ(Sent(6),
              (Strings{TouchEvent(R"({"touchPoints":[{"x":100,"y":400}],"type":"touchStart"})"),
                       move(360), move(320), move(280), move(280),
                       TouchEvent(R"({"touchPoints":[],"type":"touchEnd"})")}));
    std::vector<int64_t> gaps;
    // Six arrivals give five gaps: gaps[i] is the time from message i to message i + 1.
    for (size_t i = 0; i + 1 < 6; ++i) gaps.push_back(arrivals.GapMs(i, i + 1));
    return gaps;
  }

  // Types "a" with key events; the browser side closes the socket right
  // after the key press went out, and the controller has noticed before it
  // goes on to the release. Gives the result of the typing.
  bool TypeLosingTheSocketAfterThePress() {
    // The sink sees the first frame the controller writes, which is the key press.
    devtools::detail::SetFrameSinkForTesting(
        [this](int32_t connectionId, std::string_view payload) {
          // The sink removes itself first, so the frame it sends and every later frame take the
          // normal path rather than coming back here.
          devtools::detail::SetFrameSinkForTesting(nullptr);
          const bool sent = devtools::AgentSendTextFrame(connectionId, payload);
          EXPECT_TRUE(peer_.WaitMessages(1, kTarget, 2000));
          // The connection is dropped only after the peer has recorded the press, so exactly one
          // message reaches it.
          peer_.Drop(kTarget);
          // Returns to the controller only once its connection state reads 1. The release is
          // therefore attempted on a connection already known to be gone.
          EXPECT_TRUE(WaitUntil([this] { return session_.GetConnectionState() == 1; }));
          return sent;
        });
    const bool typed = session_.TypeText("a", true, false);
    // Cleared again in case no frame was ever written and the sink never ran, so it cannot catch
    // frames in a later test.
    devtools::detail::SetFrameSinkForTesting(nullptr);
    return typed;
  }

  // Each call posts one message: the event `wrap` makes of the params given.
  struct OnePost {
    std::function<bool(Session&)> call;
    std::string params;
  };
  // Each case must return true and post exactly one message: `wrap` of its params. SCOPED_TRACE
  // labels a failure with the params of the failing case.
  void ExpectOnePostEach(const std::vector<OnePost>& cases,
                         std::string (*wrap)(const std::string&)) {
    for (const OnePost& c : cases) {
      SCOPED_TRACE(c.params);
      EXPECT_TRUE(c.call(session_));
      EXPECT_EQ(Sent(1), Strings{wrap(c.params)});
    }
  }

  // One controller per test: connected in SetUp and released in TearDown.
  Session session_;
};

TYPED_TEST_SUITE_P(InputWire);

// Two characters with a pause of at least 60 ms after each give at least 2 × 60 = 120 ms. Each
// character sends keyDown, char and keyUp.
TYPED_TEST_P(InputWire, KeyTableTypingPressesTypesAndReleasesEachCharacter) {
  const auto start = Clock::now();
  EXPECT_TRUE(this->session_.TypeTextByKeyTable("Ab", 0, 0, true));
  // A pause of 60 to 90 ms follows each character, the last one included.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(120));
  EXPECT_EQ(this->Sent(6),
            (Strings{KeyEvent(R"({"type":"keyDown","windowsVirtualKeyCode":65,"key":"A"})"),
                     KeyEvent(R"({"type":"char","key":"A","text":"A","modifiers":0})"),
                     KeyEvent(R"({"type":"keyUp","key":"A","windowsVirtualKeyCode":65})"),
                     KeyEvent(R"({"type":"keyDown","windowsVirtualKeyCode":66,"key":"b"})"),
                     KeyEvent(R"({"type":"char","key":"b","text":"b","modifiers":0})"),
                     KeyEvent(R"({"type":"keyUp","key":"b","windowsVirtualKeyCode":66})")}));
}

TYPED_TEST_P(InputWire, KeyTableLinesThatTypeText) {
  struct Case {
    std::string line;
    int32_t modifiers;
    bool withKeyEvents;
    bool result;
    Strings sent;
  };
  // "!" is typed with shift: modifiers 8 unless the caller gives its own.
  const auto exclamation = [](const std::string& m) {
    return Strings{
        KeyEvent(R"({"type":"keyDown","windowsVirtualKeyCode":49,"key":"!","modifiers":)" + m +
                 "}"),
        KeyEvent(R"({"type":"char","key":"!","text":"!","modifiers":)" + m + "}"),
        KeyEvent(R"({"type":"keyUp","key":"!","windowsVirtualKeyCode":49,"modifiers":)" + m + "}")};
  };
  // In the comma line the key itself is the separator, which gives the line six fields, with the
  // key written as ",". The three-field and empty lines fail and send nothing. Without key events,
  // only the char event goes out; Enter's text becomes "\r\n".
  const Case cases[] = {
      {"33,!,1,1,49", 0, true, true, exclamation("8")},
      {"33,!,1,1,49", 2, true, true, exclamation("2")},
      {"44,,,1,0,188",
       0,
       true,
       true,
       {KeyEvent(R"({"type":"keyDown","windowsVirtualKeyCode":188,"key":","})"),
        KeyEvent(R"({"type":"char","key":",","text":",","modifiers":0})"),
        KeyEvent(R"({"type":"keyUp","key":",","windowsVirtualKeyCode":188})")}},
      {"13,Enter,1,0,13",
       0,
       false,
       true,
       {KeyEvent(R"({"type":"char","key":"Enter","text":"\r\n","modifiers":0})")}},
      {"65,A,1,0,65",
       0,
       false,
       true,
       {KeyEvent(R"({"type":"char","key":"A","text":"A","modifiers":0})")}},
      {"1,2,3", 0, true, false, {}},
      {"", 0, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(this->session_.PressKeyTableLine(c.line, c.modifiers, c.withKeyEvents), c.result);
    // For a failing case sent.size() is 0, so Sent waits the 50 ms and expects nothing.
    EXPECT_EQ(this->Sent(c.sent.size()), c.sent);
  }
}

TYPED_TEST_P(InputWire, KeyTableTypingStopsAtACharacterTheTableLacks) {
  const std::string a = KeyEvent(R"({"type":"char","key":"a","text":"a","modifiers":0})");
  const std::string enter =
      KeyEvent(R"({"type":"char","key":"Enter","text":"\r\n","modifiers":0})");
  struct Case {
    std::string text;
    bool result;
    Strings sent;
  };
  // "\r\n" is typed as one Enter character. A lone "\n" or the byte pair is absent from the table,
  // so typing returns false, yet the events for the characters before it have already been sent.
  const Case cases[] = {
      {"a\r\na", true, {a, enter, a}},
      {"a\na", false, {a}},
      {"a\xD6\xD0"
       "a",
       false,
       {a}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Pauses of 1 ms keep the cases fast. Key events are not requested, so only char events are
    // expected.
    EXPECT_EQ(this->session_.TypeTextByKeyTable(c.text, 1, 1), c.result);
    EXPECT_EQ(this->Sent(c.sent.size()), c.sent);
  }
}

// A shortest pause above the longest once made the draw span nearly all of
// 2^32 milliseconds.
TYPED_TEST_P(InputWire, KeyTablePausesStayBetweenTheBoundsInEitherOrder) {
  struct Case {
    int32_t shortest, longest, atLeastMs;
  };
  // The first case passes the bounds reversed (100, 0) and still expects at least 90 ms. The
  // second passes them in order and expects at least 120 ms. The 5 s ceiling catches an oversized
  // pause.
  for (Case c : {Case{100, 0, 90}, Case{150, 120, 120}}) {
    const auto start = Clock::now();
    EXPECT_TRUE(this->session_.TypeTextByKeyTable("a", c.shortest, c.longest));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(c.atLeastMs));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    // Consumes the single char event so it cannot count toward the next case.
    this->Sent(1);
  }
}

TYPED_TEST_P(InputWire, TypingPostsOneOrTwoEventsPerCharacter) {
  struct Case {
    std::string text;
    bool keyEvents;
    bool isUtf8;
    Strings sent;
  };
  // With key events each character gives keyDown and keyUp carrying its text; without them it
  // gives one char event. "\r\n" stays a single event. Both byte inputs are expected to reach the
  // wire as the one character shown in their events.
  const Case cases[] = {
      {"ab",
       true,
       false,
       {KeyEvent(R"({"type":"keyDown","text":"a"})"), KeyEvent(R"({"type":"keyUp","text":"a"})"),
        KeyEvent(R"({"type":"keyDown","text":"b"})"), KeyEvent(R"({"type":"keyUp","text":"b"})")}},
      {"a\r\n",
       false,
       false,
       {KeyEvent(R"({"type":"char","text":"a"})"), KeyEvent(R"({"type":"char","text":"\r\n"})")}},
      {"\xD6\xD0",
       true,
       false,
       {KeyEvent(R"({"type":"keyDown","text":"中"})"),
        KeyEvent(R"({"type":"keyUp","text":"中"})")}},
      {"\xEF\xBB\xBF\xE4\xB8\xAD", false, true, {KeyEvent(R"({"type":"char","text":"中"})")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(this->session_.TypeText(c.text, c.keyEvents, c.isUtf8));
    ASSERT_TRUE(this->peer_.WaitMessages(c.sent.size(), kTarget, 2000));
    // The document is used again: each event must carry one new id.
    std::vector<int64_t> ids;
    for (const testsupport::PeerMessage& message : this->peer_.Messages(kTarget))
      ids.push_back(message.id);
    // Ids must strictly increase within each case's messages.
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
    EXPECT_EQ(this->Sent(c.sent.size()), c.sent);
  }
  // Empty text fails and sends nothing.
  EXPECT_FALSE(this->session_.TypeText("", true, false));
  EXPECT_TRUE(this->Sent(0).empty());
}

TYPED_TEST_P(InputWire, SingleKeyEventsWriteModifiersByTheirOwnRules) {
  // Modifiers 0 leaves the member out, while 5 on KeyUp is written. DispatchKeyEvent writes
  // modifiers even when it is 0, and places it before the key code.
  EXPECT_TRUE(this->session_.KeyDown("65,A,1,0,65", 0));
  EXPECT_TRUE(this->session_.KeyUp("65,A,1,0,65", 5));
  EXPECT_TRUE(this->session_.DispatchKeyEvent("rawKeyDown", 0, 13));
  // A four-field line is refused before anything is sent, which is why only three messages are
  // expected.
  EXPECT_FALSE(this->session_.KeyDown("65,A,1,0"));
  EXPECT_EQ(
      this->Sent(3),
      (Strings{KeyEvent(R"({"type":"keyDown","windowsVirtualKeyCode":65,"key":"A"})"),
               KeyEvent(R"({"type":"keyUp","key":"A","windowsVirtualKeyCode":65,"modifiers":5})"),
               KeyEvent(R"({"type":"rawKeyDown","modifiers":0,"windowsVirtualKeyCode":13})")}));
}

TYPED_TEST_P(InputWire, PressKeyHoldsTheKeyTwentyMsByDefault) {
  const auto start = Clock::now();
  // The same modifiers, 8, go on both the press and the release.
  EXPECT_TRUE(this->session_.PressKey("27,Escape,0,0,27", 8));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_EQ(
      this->Sent(2),
      (Strings{
          KeyEvent(R"({"type":"keyDown","windowsVirtualKeyCode":27,"key":"Escape","modifiers":8})"),
          KeyEvent(
              R"({"type":"keyUp","key":"Escape","windowsVirtualKeyCode":27,"modifiers":8})")}));
}

TYPED_TEST_P(InputWire, InsertTextWaitsForTheAnswer) {
  // The two calls pass different byte forms, the second with the flag set, and both must post the
  // same text "中a".
  EXPECT_TRUE(
      this->session_.InsertText("\xD6\xD0"
                                "a"));
  EXPECT_TRUE(
      this->session_.InsertText("\xE4\xB8\xAD"
                                "a",
                                true));
  EXPECT_EQ(this->Sent(2), Strings(2, R"({"method":"Input.insertText","params":{"text":"中a"}})"));
  // Only the next one Input.insertText is scripted. With no answer the call fails; with an error
  // answer it still succeeds.
  this->peer_.Script("Input.insertText", PeerAnswer::None(), 1);
  EXPECT_FALSE(this->session_.InsertText("a"));
  this->peer_.Script("Input.insertText", PeerAnswer::Error(), 1);
  EXPECT_TRUE(this->session_.InsertText("a"));  // any answer counts
}

TYPED_TEST_P(InputWire, MouseEventsWriteTheirMembersByValue) {
  // By these cases, button 1 is written as left, 2 as middle and 3 as right, while 4 and the
  // default write no button member. DispatchMouseEvent leaves out zero modifiers, an empty button,
  // zero clickCount and zero deltas. The exception is mouseWheel, which always carries both
  // deltas.
  this->ExpectOnePostEach(
      {
          {[](TypeParam& s) { return s.MousePress(10, 20); },
           R"({"type":"mousePressed","x":10,"y":20,"clickCount":1})"},
          {[](TypeParam& s) { return s.MousePress(10, 20, 4); },
           R"({"type":"mousePressed","x":10,"y":20,"clickCount":1})"},
          {[](TypeParam& s) { return s.MousePress(10, 20, 3); },
           R"({"type":"mousePressed","x":10,"y":20,"button":"right","clickCount":1})"},
          {[](TypeParam& s) { return s.MouseRelease(-1, 2, 1); },
           R"({"type":"mouseReleased","x":-1,"y":2,"button":"left","clickCount":1})"},
          {[](TypeParam& s) { return s.MouseMove(3, 4, 2); },
           R"({"type":"mouseMoved","x":3,"y":4,"button":"middle"})"},
          {[](TypeParam& s) { return s.MouseMove(3, 4); }, R"({"type":"mouseMoved","x":3,"y":4})"},
          // The browser refuses a wheel event without both deltas.
          {[](TypeParam& s) { return s.MouseWheel(5, 6, 0, -120); },
           R"({"type":"mouseWheel","x":5,"y":6,"button":"none","deltaX":0,"deltaY":-120})"},
          {[](TypeParam& s) { return s.DispatchMouseEvent("mouseWheel", 7, 8); },
           R"({"type":"mouseWheel","x":7,"y":8,"deltaX":0,"deltaY":0})"},
          {[](TypeParam& s) { return s.DispatchMouseEvent("mouseMoved", 7, 8, 0, "", 0, 0, 0); },
           R"({"type":"mouseMoved","x":7,"y":8})"},
          {[](TypeParam& s) { return s.DispatchMouseEvent("mouseMoved", 7, 8, 0, "", 0, 3, 0); },
           R"({"type":"mouseMoved","x":7,"y":8,"deltaX":3})"},
          {[](TypeParam& s) {
             return s.DispatchMouseEvent("mousePressed", 1, 2, 2, "left", 2, 0, -4);
           },
           R"({"type":"mousePressed","x":1,"y":2,"modifiers":2,"button":"left","clickCount":2,"deltaY":-4})"},
      },
      MouseEvent);
}

TYPED_TEST_P(InputWire, ClickReleasesAHundredMsAfterItsPress) {
  const auto start = Clock::now();
  // Button 1 goes out as "left" with clickCount 1 on both the press and the release.
  EXPECT_TRUE(this->session_.ClickAt(40, 50, 1));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(
      this->Sent(2),
      (Strings{
          MouseEvent(R"({"type":"mousePressed","x":40,"y":50,"button":"left","clickCount":1})"),
          MouseEvent(R"({"type":"mouseReleased","x":40,"y":50,"button":"left","clickCount":1})")}));
}

TYPED_TEST_P(InputWire, DragPressesMovesAlongThePlanAndReleases) {
  const auto start = Clock::now();
  // Trace: the 30 px distance at a 10 px step gives 3 moves, to x 10, 20 and 30. y goes straight
  // to 10 on the first move. The end point is moved to once more, then released.
  EXPECT_TRUE(this->session_.DragTo(0, 0, 30, 10, 10));
  // Each of the three step moves is followed by 50 ms.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
  const auto move = [](int x, int y) {
    return MouseEvent(R"({"type":"mouseMoved","x":)" + std::to_string(x) + R"(,"y":)" +
                      std::to_string(y) + "}");
  };
  EXPECT_EQ(
      this->Sent(6),
      (Strings{
          MouseEvent(R"({"type":"mousePressed","x":0,"y":0,"button":"left","clickCount":1})"),
          move(10, 10), move(20, 10), move(30, 10), move(30, 10),
          MouseEvent(R"({"type":"mouseReleased","x":30,"y":10,"button":"left","clickCount":1})")}));
}

TYPED_TEST_P(InputWire, TouchEventsWriteTheirPoints) {
  // touchEnd and touchCancel send an empty point list even when points are given. Optional point
  // members appear only when set. Modifiers and timestamp are written whenever given, even as 0,
  // and nullopt modifiers are left out.
  const std::vector<TouchPoint> two = {{.x = 1, .y = 2}, {.x = 3, .y = 4}};
  this->ExpectOnePostEach(
      {
          {[](TypeParam& s) { return s.TouchStart(30, 40); },
           R"({"touchPoints":[{"x":30,"y":40}],"type":"touchStart"})"},
          {[](TypeParam& s) { return s.TouchMove(0, -1); },
           R"({"touchPoints":[{"x":0,"y":-1}],"type":"touchMove"})"},
          {[](TypeParam& s) { return s.TouchEnd(); }, R"({"touchPoints":[],"type":"touchEnd"})"},
          {[](TypeParam& s) {
             return s.DispatchTouchEvent(
                 {{.x = 1, .y = 2, .radiusX = 5, .rotationAngle = 45, .id = 2}}, "touchStart");
           },
           R"({"touchPoints":[{"x":1,"y":2,"radiusX":5,"rotationAngle":45,"id":2}],"type":"touchStart"})"},
          {[&](TypeParam& s) { return s.DispatchTouchEvent(two, "touchMove"); },
           R"({"touchPoints":[{"x":1,"y":2},{"x":3,"y":4}],"type":"touchMove"})"},
          {[&](TypeParam& s) { return s.DispatchTouchEvent(two, "touchCancel"); },
           R"({"touchPoints":[],"type":"touchCancel"})"},
          {[&](TypeParam& s) { return s.DispatchTouchEvent(two, "touchEnd", 0, 0); },
           R"({"touchPoints":[],"type":"touchEnd","modifiers":0,"timestamp":0})"},
          {[&](TypeParam& s) {
             return s.DispatchTouchEvent(two, "touchStart", std::nullopt, 1700000000);
           },
           R"({"touchPoints":[{"x":1,"y":2},{"x":3,"y":4}],"type":"touchStart","timestamp":1700000000})"},
      },
      TouchEvent);
}

TYPED_TEST_P(InputWire, TapEndsAHundredMsAfterItsStart) {
  const auto start = Clock::now();
  // A tap is a one-point touchStart followed by a touchEnd with no points.
  EXPECT_TRUE(this->session_.Tap(50, 60));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(this->Sent(2),
            (Strings{TouchEvent(R"({"touchPoints":[{"x":50,"y":60}],"type":"touchStart"})"),
                     TouchEvent(R"({"touchPoints":[],"type":"touchEnd"})")}));
}

TYPED_TEST_P(InputWire, NothingIsSentWithoutAConnection) {
  // Never bound to a URL. Every call must fail, and the fixture's peer must see no message from
  // it.
  TypeParam unbound;
  EXPECT_FALSE(unbound.TypeText("a", true, false));
  EXPECT_FALSE(unbound.TypeTextByKeyTable("a", 1, 1, true));
  EXPECT_FALSE(unbound.PressKeyTableLine("9,Tab,0,0,9"));
  EXPECT_FALSE(unbound.InsertText("a"));
  EXPECT_FALSE(unbound.ClickAt(1, 1, 1));
  EXPECT_FALSE(unbound.DragTo(1, 1, 100, 100, 1));
  EXPECT_FALSE(unbound.MouseWheel(1, 1, 0, 1));
  EXPECT_FALSE(unbound.Tap(1, 1));
  EXPECT_FALSE(unbound.Swipe(1, 1, 100, 0, 1));
  EXPECT_TRUE(this->Sent(0).empty());
}

// Every TYPED_TEST_P defined above must be listed here, or googletest reports an error when the
// suite is registered.
REGISTER_TYPED_TEST_SUITE_P(InputWire, KeyTableTypingPressesTypesAndReleasesEachCharacter,
                            KeyTableLinesThatTypeText, KeyTableTypingStopsAtACharacterTheTableLacks,
                            KeyTablePausesStayBetweenTheBoundsInEitherOrder,
                            TypingPostsOneOrTwoEventsPerCharacter,
                            SingleKeyEventsWriteModifiersByTheirOwnRules,
                            PressKeyHoldsTheKeyTwentyMsByDefault, InsertTextWaitsForTheAnswer,
                            MouseEventsWriteTheirMembersByValue,
                            ClickReleasesAHundredMsAfterItsPress,
                            DragPressesMovesAlongThePlanAndReleases, TouchEventsWriteTheirPoints,
                            TapEndsAHundredMsAfterItsStart, NothingIsSentWithoutAConnection);

}  // namespace page::testing
