/*
 * Tests the bridge between worker threads and the window thread. It checks AppendLog lines from
 * many threads, UiSend running work on the window thread while that thread sits in
 * foundation::DelayMs, and a DevTools reply wait on the window thread that keeps the window's
 * events going but holds back the program's handlers. It also checks what happens to work handed
 * over once the window is gone. Each test makes its own Window, and the bridge reaches it without
 * being given it, handing each piece of work a Window&.
 */
#include "platform/ui/ui_bridge.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/app_log.h"
#include "app/control_names.h"
#include "devtools/core.h"
#include "foundation/waits.h"
#include "page/page_controller.h"
#include "platform/ui/window.h"
#include "tests/app/qt_application.h"
#include "tests/support/fake_devtools_peer.h"

namespace app {
namespace {

using platform::ui::ControlKind;
using platform::ui::Window;
using Clock = std::chrono::steady_clock;

// A log box under kLogBox, where AppendLog writes, and a label starting as "before" for the send
// test to change.
std::unique_ptr<Window> LogWindow() {
  platform::ui::ControlSpec log;
  log.kind = ControlKind::kMultiLineEdit;
  log.name = std::string(kLogBox);
  log.geometry = {0, 0, 400, 300};
  platform::ui::ControlSpec label;
  label.kind = ControlKind::kLabel;
  label.name = "label";
  label.text = "before";
  return std::make_unique<Window>(platform::ui::WindowSpec{"test", {0, 0, 400, 300}},
                                  std::vector{log, label});
}

// Splits on CRLF and keeps a last line without one, so a torn line fails the parse below instead
// of vanishing.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  if (at < text.size()) lines.push_back(text.substr(at));  // a broken last line
  return lines;
}

TEST(UiBridgeLog, LinesFromManyThreadsArriveWholeAndInOrder) {
  auto window = LogWindow();
  constexpr int kThreads = 8, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        AppendLog("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  for (auto& thread : threads) thread.join();
  // Waits until all 8 × 500 = 4000 lines are in the box, since they reach it through the window
  // thread's events.
  ASSERT_TRUE(
      apptest::PumpUntil([&] { return Lines(window->Text(kLogBox)).size() >= kThreads * kLines; }));

  std::map<int, int> next;  // thread -> the line it must show next
  for (const std::string& line : Lines(window->Text(kLogBox))) {
    // Each shown line carries something before the ">>" mark, so the text is parsed from the mark
    // on.
    const size_t mark = line.find(">>");
    ASSERT_NE(mark, std::string::npos) << line;
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + mark, ">>thread %d line %d", &t, &i), 2) << line;
    // Writing the parsed numbers back must give the line exactly, so two lines run together or one
    // cut short fail here.
    EXPECT_EQ(line.substr(mark), ">>thread " + std::to_string(t) + " line " + std::to_string(i));
    // next[t] starts at 0 as the map's default, so each thread's lines must show as 0, 1, 2 and so
    // on with none missing or swapped.
    EXPECT_EQ(i, next[t]++) << line;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
}

// The window thread stays inside DelayMs(1500); the worker's UiSend, issued after 100 ms, must run
// there and return before the delay ends.
TEST(UiBridgeSend, RunsOnTheWindowThreadWhileItWaits) {
  auto window = LogWindow();
  const auto windowThread = std::this_thread::get_id();
  std::atomic<bool> ranThere{false};
  Clock::time_point sendReturned{};
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform::ui::UiSend([&](Window& w) {
      ranThere = std::this_thread::get_id() == windowThread;
      w.SetText("label", "sent");
    });
    sendReturned = Clock::now();
  });
  foundation::DelayMs(1500);
  const auto delayEnded = Clock::now();
  worker.join();
  EXPECT_TRUE(ranThere);
  EXPECT_LT(sendReturned, delayEnded);
  EXPECT_EQ(window->Text("label"), "sent");
  // Workers read what the window thread set through the mirror.
  EXPECT_EQ(platform::ui::ReadText("label"), "sent");
}

// A reply wait of the window thread looks at the window for the user's
// close, and runs none of the program's handlers meanwhile: work queued to
// the window, a click and the ticks of a timer run at the thread's next wait,
// in the order they came, the ticks as one.
TEST(UiBridgeReplyWait, TheProgramsHandlersWaitForTheNextWait) {
  platform::ui::ControlSpec button, timer;
  button.kind = ControlKind::kButton;
  button.name = "button";
  timer.kind = ControlKind::kTimer;
  timer.name = "timer";
  Window window(platform::ui::WindowSpec{"test", {0, 0, 200, 100}}, std::vector{button, timer});
  window.Show();
  testsupport::FakeDevToolsPeer peer;
  peer.AddPage("P1");
  devtools::InitDevToolsCore(1, 20000, 4, 2, 0);
  page::PageController session;
  session.BindToWebSocketUrl(peer.PageUrl("P1"));
  ASSERT_TRUE(session.EnsureConnected());
  // The peer is scripted not to answer Runtime.evaluate, so the user thread below supplies the
  // reply itself and sets how long the wait lasts.
  peer.Script("Runtime.evaluate", testsupport::PeerAnswer::None(), 1);

  bool waiting = false, ranWhileWaiting = false, lookedWhileWaiting = false;
  QTimer look;  // the toolkit's own, as a repaint: it runs whenever the window's events do
  QObject::connect(&look, &QTimer::timeout, [&] { lookedWhileWaiting |= waiting; });
  look.start(20);
  std::vector<std::string> ran;
  // Records the order handlers ran in and whether any ran while EvaluateToText was waiting.
  const auto note = [&](const char* what) {
    ranWhileWaiting = ranWhileWaiting || waiting;
    ran.emplace_back(what);
  };
  window.OnTimer("timer", [&] { note("tick"); });
  window.OnClicked("button", [&] { note("click"); });
  // Finds the toolkit's button by its object name so it can be clicked through a queued call,
  // arriving as a user's click would.
  QAbstractButton* pushButton = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* found = top->findChild<QAbstractButton*>(QStringLiteral("button")))
      pushButton = found;
  ASSERT_NE(pushButton, nullptr);

  peer.ClearMessages();
  // Waits until the evaluate message reached the peer, so the posts and the click all land during
  // the reply wait. After 300 ms it answers with the last message's id.
  std::thread user([&] {
    ASSERT_TRUE(peer.WaitMessages(1, "P1"));
    platform::ui::UiPost([&](Window&) { note("task 1"); });
    QMetaObject::invokeMethod(pushButton, "click", Qt::QueuedConnection);
    platform::ui::UiPost([&](Window&) { note("task 2"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few looks, a few ticks
    const int64_t id = peer.Messages("P1").back().id;
    peer.Emit("P1", R"({"id":)" + std::to_string(id) +
                        R"(,"result":{"result":{"type":"number","value":2}}})");
  });
  // At 40 ms over a wait of about 300 ms the timer fires several times; the single tick expected
  // later shows the ticks fold into one.
  window.SetTimerPeriod("timer", 40);
  waiting = true;
  const std::string answer = session.EvaluateToText("1+1");
  waiting = false;
  window.SetTimerPeriod("timer", 0);
  user.join();
  // This delay is the window thread's next wait, where the held-back tasks, click and tick run.
  foundation::DelayMs(200);
  devtools::ShutdownDevToolsCore();

  EXPECT_EQ(answer, "2");
  EXPECT_TRUE(lookedWhileWaiting);
  EXPECT_FALSE(ranWhileWaiting);
  // A tick and the posted work may come in either order.
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "tick"), 1);
  // With the tick removed, the rest must keep the order they were queued in: task 1, click, task
  // 2.
  ran.erase(std::remove(ran.begin(), ran.end(), "tick"), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"task 1", "click", "task 2"}));
}

TEST(UiBridgeGone, WorkAfterTheWindowIsDropped) {
  auto window = LogWindow();
  std::atomic<bool> ran{false};
  // A send still waiting when the window goes is released without running.
  std::thread early([&] { platform::ui::UiSend([&](Window&) { ran = true; }); });
  // The window thread is asleep and runs no events, so the early send is still waiting when the
  // window is dropped, and the reset must release it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  window.reset();
  early.join();

  // With no window, posted and sent work are dropped; 300 ms of pumping shows nothing queued runs
  // later.
  platform::ui::UiPost([&](Window&) { ran = true; });
  std::thread late([&] { platform::ui::UiSend([&](Window&) { ran = true; }); });
  late.join();
  apptest::PumpUntil([&] { return ran.load(); }, 300);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(platform::ui::HasWindow());
}

}  // namespace
}  // namespace app
