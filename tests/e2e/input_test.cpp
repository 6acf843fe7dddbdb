// Keyboard, mouse and touch input against a real headless Chromium, through
// both controllers: what the page sees of typed text, pressed keys, clicks,
// drags, the wheel, taps and swipes on a loopback page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "browser/browser_controller.h"
#include "devtools/core.h"
#include "devtools/devtools_http.h"
#include "page/page_controller.h"
#include "tests/support/chromium.h"
#include "tests/support/test_http_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every target lies inside the headless viewport of 780 x 493.
constexpr char kPage[] = R"(<!doctype html><html><head><meta charset="utf-8"><style>
body { margin: 0; height: 3000px; }
#a, #b, #ce, #t, #btn, #track, #pad { position: absolute; }
#a { left: 10px; top: 10px; width: 150px; }
#b { left: 10px; top: 40px; width: 150px; }
#ce { left: 10px; top: 70px; width: 150px; height: 20px; border: 1px solid #888; }
#t { left: 10px; top: 100px; width: 150px; height: 40px; }
#btn { left: 200px; top: 10px; width: 80px; height: 30px; }
#track { left: 200px; top: 60px; width: 300px; height: 20px; background: #ddd; }
#handle { position: absolute; left: 0; top: 0; width: 20px; height: 20px; background: #333; }
#pad { left: 520px; top: 10px; width: 200px; height: 400px; background: #eef; touch-action: none; }
</style></head><body>
<input id="a"><input id="b"><div id="ce" contenteditable="true"></div><textarea id="t"></textarea>
<button id="btn">go</button>
<div id="track"><div id="handle"></div></div>
<div id="pad"></div>
<script>
var log = [], clicks = 0, drag = null;
var handle = document.getElementById('handle');
document.getElementById('btn').addEventListener('click', function () { clicks++; });
document.addEventListener('keydown', function (e) { log.push('keydown ' + e.key); });
// A slider of the page's own: it follows the mouse between its press and release.
handle.addEventListener('mousedown', function (e) {
  drag = { x: e.clientX, left: handle.offsetLeft };
  log.push('mousedown');
});
document.addEventListener('mousemove', function (e) {
  if (!drag) return;
  handle.style.left = (drag.left + e.clientX - drag.x) + 'px';
  log.push('mousemove ' + e.clientX);
});
document.addEventListener('mouseup', function () {
  if (drag) log.push('mouseup');
  drag = null;
});
// Moves within one frame reach touch listeners as one; pointer events keep
// every point among their coalesced events.
var points = [];
document.getElementById('pad').addEventListener('pointermove', function (e) {
  e.getCoalescedEvents().forEach(function (c) {
    points.push(Math.round(c.clientX) + ',' + Math.round(c.clientY));
  });
});
['touchstart', 'touchmove', 'touchend'].forEach(function (type) {
  document.getElementById('pad').addEventListener(type, function (e) {
    var t = e.changedTouches[0];
    log.push(type + ' ' + Math.round(t.clientX) + ',' + Math.round(t.clientY));
  });
});
</script></body></html>)";

// The predicate is tried first, so a condition already met returns at once; otherwise it is
// retried every 20 ms, and false comes back only once the deadline has passed.
template <typename Predicate>
bool WaitUntil(Predicate predicate, int timeoutMs = 5000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!predicate()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

template <typename Controller>
class Input : public ::testing::Test {
 protected:
  // Static members are per template instantiation, so each controller type starts its own browser
  // and server, which that type's tests share.
  static void SetUpTestSuite() {
    browser_ = new testsupport::Chromium();
    if (!browser_->Start()) FAIL() << browser_->LogTail();
    server_ = new testsupport::TestHttpServer();
    testsupport::HttpReply page;
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    page.body = kPage;
    server_->Route("/input", page);
  }
  // Deleted in reverse order of creation and reset to null.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete browser_;
    browser_ = nullptr;
  }

  // Each test binds to the first page the browser lists and reloads the test page, so log, clicks
  // and drag start fresh even though the tab is shared.
  void SetUp() override {
    ASSERT_TRUE(browser_->IsRunning());
    devtools::InitDevToolsCore(1, 20000, 16, 8, 0);
    std::vector<std::string> ids;
    ASSERT_GT(devtools::ListPageIds(browser_->Port(), ids), 0);
    ASSERT_TRUE(controller_.BindToTarget(browser_->Port(), ids[0]));
    // A missed upgrade on a loaded machine is retried, as the program would.
    ASSERT_TRUE(controller_.EnsureConnected() || controller_.EnsureConnected());
    ASSERT_TRUE(Load());
  }
  void TearDown() override {
    // The controller is released before the core it uses is shut down.
    controller_.Release();
    devtools::ShutdownDevToolsCore();
  }

  // (Re)loads the test page and waits until the new document's script ran.
  bool Load(bool reload = false) {
    // Marks the old document with window.stale; only a new document lacks it, so
    // "completeobjectundefined" proves the new page's script defined log and loading finished. The
    // trailing '' keeps the evaluation's text empty.
    Text("window.stale = true; ''");
    // The URL goes into the raw JSON unescaped.
    controller_.SendRawCommand(reload ? std::string(R"({"method":"Page.reload"})")
                                      : R"({"method":"Page.navigate","params":{"url":")" +
                                            server_->Url("/input") + R"("}})");
    return WaitUntil([this] {
      return Text("document.readyState + typeof log + typeof stale") == "completeobjectundefined";
    });
  }

  std::string Text(const std::string& script) { return controller_.EvaluateToText(script); }

  // The integer that `script` gives; -1 when it gives none.
  int Number(const std::string& script) {
    const std::string text = Text(script);
    // Empty text gives -1; non-numeric text makes std::stoi throw.
    return text.empty() ? -1 : std::stoi(text);
  }

  // The centre of an element in viewport pixels, cut to whole pixels.
  void Centre(const std::string& id, int& x, int& y) {
    const std::string rect = "document.getElementById('" + id + "').getBoundingClientRect()";
    // For the handle, whose box sits at the track's corner (left 200, top 60, 20 x 20), this gives
    // x = trunc(200 + 10) = 210 and y = trunc(60 + 10) = 70.
    x = Number("Math.trunc(" + rect + ".left + " + rect + ".width / 2)");
    y = Number("Math.trunc(" + rect + ".top + " + rect + ".height / 2)");
  }

  void Focus(const std::string& id, const std::string& value = {}) {
    // For elements with a value the value is replaced and the caret put at its end, so typing
    // appends; the contenteditable div only gets focus. The value goes unescaped into a
    // single-quoted script string.
    Text("var e = document.getElementById('" + id +
         "'); e.focus(); if ('value' in e) { e.value = '" + value +
         "'; e.setSelectionRange(e.value.length, e.value.length); } ''");
  }

  // Waits until `script` gives `expected`; then the last text it gave.
  std::string WaitFor(const std::string& script, const std::string& expected) {
    std::string last;
    // The last text is kept even on timeout, so the caller's EXPECT_EQ prints what the page last
    // held.
    WaitUntil([&] { return (last = Text(script)) == expected; });
    return last;
  }

  static testsupport::Chromium* browser_;
  static testsupport::TestHttpServer* server_;
  Controller controller_;
};

template <typename Controller>
testsupport::Chromium* Input<Controller>::browser_ = nullptr;
template <typename Controller>
testsupport::TestHttpServer* Input<Controller>::server_ = nullptr;

using Controllers = ::testing::Types<page::PageController, browser::BrowserController>;
// Every TYPED_TEST below runs once for each controller in Controllers.
TYPED_TEST_SUITE(Input, Controllers);

// 中文ab'"\ in code page 936.
const std::string kMixedText =
    "\xD6\xD0\xCE\xC4"
    "ab'\"\\";

TYPED_TEST(Input, TypedTextArrivesWholeWithOrWithoutKeyEvents) {
  auto& c = this->controller_;
  this->Focus("a");
  // The fields must end up holding exactly the code page 936 bytes, so the controller converts
  // both ways: the text typed in and the value read back.
  EXPECT_TRUE(c.TypeText(kMixedText, true, false));
  EXPECT_EQ(this->WaitFor("document.getElementById('a').value", kMixedText), kMixedText);

  this->Focus("ce");
  EXPECT_TRUE(c.TypeText(kMixedText, true, false));
  EXPECT_EQ(this->WaitFor("document.getElementById('ce').textContent", kMixedText), kMixedText);

  this->Focus("b");
  EXPECT_TRUE(c.TypeText(kMixedText, false, false));
  EXPECT_EQ(this->WaitFor("document.getElementById('b').value", kMixedText), kMixedText);

  this->Focus("a", "xy");
  // The value is read at once, without polling, so the insertion must be in the field when
  // InsertText returns; it lands at the caret after "xy".
  EXPECT_TRUE(c.InsertText("\xD6\xD0z"));
  EXPECT_EQ(this->Text("document.getElementById('a').value"), "xy\xD6\xD0z");
}

TYPED_TEST(Input, KeyTableLinesActLikeTheirKeys) {
  auto& c = this->controller_;
  this->Focus("t", "x");
  // Enter in the textarea must both add a newline and reach the document's keydown listener;
  // JSON.stringify shows the newline as \n.
  c.PressKeyTableLine("13,Enter,1,0,13", 0, true);
  EXPECT_EQ(this->WaitFor("JSON.stringify(document.getElementById('t').value)", R"("x\n")"),
            R"("x\n")");
  EXPECT_NE(this->Text("log.join('|')").find("keydown Enter"), std::string::npos);

  this->Focus("a", "abc");
  // With the caret at the end of "abc", Backspace removes the last character and leaves "ab".
  c.PressKeyTableLine("8,Backspace,0,0,8");
  EXPECT_EQ(this->WaitFor("document.getElementById('a').value", "ab"), "ab");

  // Tab must move focus from field a to the next field, b.
  c.PressKeyTableLine("9,Tab,0,0,9");
  EXPECT_EQ(this->WaitFor("document.activeElement.id", "b"), "b");
}

TYPED_TEST(Input, ClickAtTheButtonsCentreClicksItOnce) {
  int x = 0, y = 0;
  this->Centre("btn", x, y);
  ASSERT_GT(x, 0);
  EXPECT_TRUE(this->controller_.ClickAt(x, y, 1));
  EXPECT_EQ(this->WaitFor("String(clicks)", "1"), "1");
  // After the first click is seen, a 200 ms wait and a second read make sure no second click
  // arrives late.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(this->Text("String(clicks)"), "1");
}

TYPED_TEST(Input, DragMovesTheSliderOfThePage) {
  int x = 0, y = 0;
  this->Centre("handle", x, y);
  ASSERT_GT(x, 0);
  // With x = 210 the expected log is mousedown, ten moves at 220, 230, ... 310, one more move at
  // 310, then mouseup; the handle ends 100 px right because the page sets left to 0 + clientX -
  // 210.
  EXPECT_TRUE(this->controller_.DragTo(x, y, 100, 0, 10));
  EXPECT_EQ(this->WaitFor("String(handle.offsetLeft)", "100"), "100");
  std::string expected = "mousedown";
  for (int step = 1; step <= 10; ++step) expected += "|mousemove " + std::to_string(x + 10 * step);
  expected += "|mousemove " + std::to_string(x + 100) + "|mouseup";
  EXPECT_EQ(this->WaitFor("log.join('|')", expected), expected);
}

TYPED_TEST(Input, WheelScrollsThePage) {
  // The page is 3000 px tall, so a vertical wheel delta of 120 can scroll it by exactly that much.
  EXPECT_TRUE(this->controller_.MouseWheel(100, 300, 0, 120));
  EXPECT_EQ(this->WaitFor("String(Math.round(window.scrollY))", "120"), "120");
}

TYPED_TEST(Input, TapAndSwipeReachTheElementUnderEmulatedTouch) {
  auto& c = this->controller_;
  ASSERT_TRUE(c.SetTouchEmulationEnabled(true, 1));
  // The page is reloaded after touch emulation is enabled, so the new document reports touch
  // support.
  ASSERT_TRUE(this->Load(true));
  EXPECT_EQ(this->Text("String('ontouchstart' in window)"), "true");

  int x = 0, y = 0;
  this->Centre("pad", x, y);
  ASSERT_GT(x, 0);
  const std::string at = std::to_string(x) + "," + std::to_string(y);
  // The pad spans x 520 to 720 and y 10 to 410, so its centre is 620,210; a tap must give
  // touchstart and touchend at that point with no move in between.
  EXPECT_TRUE(c.Tap(x, y));
  const std::string tap = "touchstart " + at + "|touchend " + at;
  EXPECT_EQ(this->WaitFor("log.join('|')", tap), tap);

  // The logs are cleared so the swipe is checked on its own.
  this->Text("log = []; points = []; ''");
  // From y 350 up by 200 to 150; both points lie inside the pad, whose touch-action: none lets the
  // page get the moves instead of scrolling.
  EXPECT_TRUE(c.Swipe(x, 350, 0, -200, 100));
  const std::string column = std::to_string(x) + ",";
  const std::string end = "touchmove " + column + "150|touchend " + column + "150";
  // Only the last two entries are waited on, since the number of touchmove entries before them
  // differs between the controllers.
  const std::string seen = this->WaitFor("log.slice(-2).join('|')", end);
  EXPECT_EQ(seen, end);
  // Every planned point reached the page; the end point repeats the last step.
  EXPECT_EQ(this->Text("points.join('|')"), column + "250|" + column + "150");
  const std::string touches = this->Text("log.join('|')");
  // Chosen at compile time, so each instantiation checks only its own controller's timing.
  if constexpr (std::is_same_v<TypeParam, page::PageController>) {
    // Step moves a step time apart arrive one by one.
    EXPECT_EQ(touches, "touchstart " + column + "350|touchmove " + column + "250|" + end);
  } else {
    // Step moves back to back may reach touch listeners merged into the last.
    EXPECT_TRUE(touches == "touchstart " + column + "350|" + end ||
                touches == "touchstart " + column + "350|touchmove " + column + "250|" + end)
        << touches;
  }
}

}  // namespace
