// The window closed while an end at start is carried out: the close's core
// shut-down must not wait for the threads that the end holds, the end's box
// still comes on the window thread, and the end's code ends the run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_log.h"
#include "app/control_names.h"
#include "app/main_window.h"
#include "app/process_end.h"
#include "app/settings.h"
#include "app/window_layout.h"
#include "devtools/core.h"
#include "page/page_controller.h"
#include "platform/process_halt.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"
#include "tests/support/fake_devtools_peer.h"

namespace app {
namespace {

using platform::ui::Window;
using namespace std::chrono_literals;

// Long enough for any machine; only a close that hangs uses it up.
constexpr auto kStepBound = 30s;

// A one-way signal between the test's threads.
class StepSignal {
 public:
  void Raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    raisedCv_.notify_all();
  }
  bool WaitFor(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return raisedCv_.wait_for(lock, bound, [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable raisedCv_;
  bool raised_ = false;
};

bool WaitUntilTrue(const std::function<bool()>& done) {
  const auto due = std::chrono::steady_clock::now() + kStepBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > due) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

constexpr char kClosingPage[] = "P1";

class ClosingDuringAnEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EndLoopWithLastWindow();
    SetProcessEndSeam([this](int code) {
      std::lock_guard lock(mutex_);
      ends_.push_back(code);
    });
    // The box as the real one comes: handed to the window thread, which may
    // be busy; a bound instead of a wait without end, so a hang fails.
    platform::ui::SetMessageBoxSeam([this](std::string_view, platform::ui::MessageIcon) {
      afterDecision_();
      closeReturnedInTime_ = closeReturned_.WaitFor(kStepBound);
      platform::ui::UiPost([this](Window&) {
        boxOnWindowThread_ = platform::ui::IsWindowThread();
        boxShown_.Raise();
      });
      boxShown_.WaitFor(kStepBound);
    });
    peer_.AddPage(kClosingPage);
    devtools::InitDevToolsCore(1, 2000, 4, 2, 0);
    window_ = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(gSettings));
    window_->OnClosing([this] {
      OnWindowWillBeDestroyed();
      closeReturned_.Raise();
    });
    window_->Show();
  }
  void TearDown() override {
    for (std::thread* thread : {&ending_, &sender_})
      if (thread->joinable()) thread->join();
    devtools::ShutdownDevToolsCore();
    window_.reset();
    platform::ui::SetMessageBoxSeam({});
    SetProcessEndSeam({});
  }

  // Ends at start on a thread of its own; `beforeDecision` runs there first,
  // `afterDecision_` once the program is halted. The loop then runs until
  // the end is carried out.
  void EndWhileTheWindowCloses(const std::function<void()>& beforeDecision) {
    ending_ = std::thread([this, beforeDecision] {
      beforeDecision();
      EndAtStart("the end's message", kExitFailed);
      QMetaObject::invokeMethod(
          qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    platform::ui::RunEventLoop();
    std::lock_guard lock(mutex_);
    endsWhenTheLoopEnded_ = ends_;
  }

  void CloseTheWindow() {
    platform::ui::UiPost([](Window& window) { window.Close(); });
  }

  testsupport::FakeDevToolsPeer peer_;
  std::unique_ptr<Window> window_;
  std::thread ending_, sender_;
  std::function<void()> afterDecision_ = [] {};
  StepSignal closeReturned_, boxShown_;
  std::atomic<bool> closeReturnedInTime_{false}, boxOnWindowThread_{false};
  std::mutex mutex_;
  std::vector<int> ends_, endsWhenTheLoopEnded_;  // mutex_
};

// A sender held in its send counts as a user of the agent, which the
// shut-down destroys only once none is left.
TEST_F(ClosingDuringAnEnd, AfterTheDecisionTheCloseDoesNotWaitForAHeldSender) {
  page::PageController session;
  session.BindToWebSocketUrl(peer_.PageUrl(kClosingPage));
  ASSERT_TRUE(session.EnsureConnected());
  peer_.ClearMessages();
  afterDecision_ = [&] {
    sender_ = std::thread([&] { session.EvaluateToText("1+1"); });
    ASSERT_TRUE(WaitUntilTrue([] { return platform::HeldThreadCount() == 1; }));
    CloseTheWindow();
  };
  EndWhileTheWindowCloses([] {});
  sender_.join();

  EXPECT_TRUE(closeReturnedInTime_);
  EXPECT_TRUE(boxOnWindowThread_);
  EXPECT_EQ(endsWhenTheLoopEnded_, std::vector<int>{kExitFailed});
  EXPECT_TRUE(peer_.Messages(kClosingPage).empty());
}

// A pool task still running when the close begins meets the decision on its
// way to the log; the shut-down waiting for it stops waiting.
TEST_F(ClosingDuringAnEnd, ADecisionDuringTheCloseEndsItsWaitForARunningPoolTask) {
  static StepSignal running, go;
  ASSERT_TRUE(devtools::gThreadPool.Submit(
      [](void*) {
        running.Raise();
        go.WaitFor(kStepBound);
        AppendLog("a handler's line");
      },
      nullptr));
  ASSERT_TRUE(running.WaitFor(kStepBound));
  afterDecision_ = [] {
    go.Raise();
    ASSERT_TRUE(WaitUntilTrue([] { return platform::HeldThreadCount() == 1; }));
  };
  EndWhileTheWindowCloses([this] {
    CloseTheWindow();
    // The shut-down has begun and waits for the task.
    ASSERT_TRUE(WaitUntilTrue([] { return !devtools::gCoreStarted; }));
  });

  EXPECT_TRUE(closeReturnedInTime_);
  EXPECT_TRUE(boxOnWindowThread_);
  EXPECT_EQ(endsWhenTheLoopEnded_, std::vector<int>{kExitFailed});
  EXPECT_EQ(window_->Text(kLogBox), "");
}

}  // namespace
}  // namespace app
