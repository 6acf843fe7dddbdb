#include "platform/ui/ui_bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/app_log.h"
#include "app/control_names.h"
#include "foundation/waits.h"
#include "platform/ui/window.h"
#include "tests/app/qt_application.h"

namespace app {
namespace {

using platform::ui::ControlKind;
using platform::ui::Window;
using Clock = std::chrono::steady_clock;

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
  ASSERT_TRUE(
      apptest::PumpUntil([&] { return Lines(window->Text(kLogBox)).size() >= kThreads * kLines; }));

  std::map<int, int> next;  // thread -> the line it must show next
  for (const std::string& line : Lines(window->Text(kLogBox))) {
    const size_t mark = line.find(">>");
    ASSERT_NE(mark, std::string::npos) << line;
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + mark, ">>thread %d line %d", &t, &i), 2) << line;
    EXPECT_EQ(line.substr(mark), ">>thread " + std::to_string(t) + " line " + std::to_string(i));
    EXPECT_EQ(i, next[t]++) << line;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
}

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

TEST(UiBridgeGone, WorkAfterTheWindowIsDropped) {
  auto window = LogWindow();
  std::atomic<bool> ran{false};
  // A send still waiting when the window goes is released without running.
  std::thread early([&] { platform::ui::UiSend([&](Window&) { ran = true; }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  window.reset();
  early.join();

  platform::ui::UiPost([&](Window&) { ran = true; });
  std::thread late([&] { platform::ui::UiSend([&](Window&) { ran = true; }); });
  late.join();
  apptest::PumpUntil([&] { return ran.load(); }, 300);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(platform::ui::HasWindow());
}

}  // namespace
}  // namespace app
