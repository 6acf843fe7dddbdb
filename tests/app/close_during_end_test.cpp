// The window closed while an end at start is carried out: the close and the
// decision are ordered, and the first wins whole. A close after the decision
// must not wait for the threads that the end holds, the end's box still comes
// on the window thread and stays until OK, and the end's code ends the run. A
// decision after the close carries nothing out: no box, no code of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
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
    // After the rule's own check: a close that has checked and not yet ended.
    lastWindowClosed_ = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, [this] {
      afterCloseChecked_();
      closeChecked_.Raise();
    });
    SetProcessEndSeam([this](int code) {
      std::lock_guard lock(mutex_);
      ends_.push_back(code);
    });
    platform::ui::SetMessageBoxSeam([this](std::string_view, platform::ui::MessageIcon) {
      boxesAsked_ += 1;
      afterDecision_();
      showBox_();
    });
    peer_.AddPage(kClosingPage);
    devtools::InitDevToolsCore(1, 2000, 4, 2, 0);
    window_ = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(gSettings));
    window_->OnClosing([this] {
      OnWindowWillBeDestroyed();
      closeReturned_.Raise();
    });
    window_->Show();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->objectName() == QLatin1String("Quorvik"))
        topWindow_ = top->windowHandle();
    ASSERT_NE(topWindow_, nullptr);
  }
  void TearDown() override {
    for (std::thread* thread : {&ending_, &sender_})
      if (thread->joinable()) thread->join();
    devtools::ShutdownDevToolsCore();
    window_.reset();
    QObject::disconnect(lastWindowClosed_);
    platform::ui::EndLoopWithLastWindow(false);
    platform::ui::SetMessageBoxSeam({});
    SetProcessEndSeam({});
    platform::LiftHaltForTests();
  }

  // The box as the real one comes: handed to the window thread, which may be
  // busy, once the close has returned; a bound instead of a wait without end,
  // so a hang fails. Its loop runs until the user's OK (a moment later);
  // boxLoop_ is what that loop's exec gave (-1: refused, the application was
  // quitting, and the box vanished at once).
  void ShowBoxOnTheWindowThread() {
    closeReturnedInTime_ = closeReturned_.WaitFor(kStepBound);
    platform::ui::UiPost([this](Window&) {
      boxOnWindowThread_ = platform::ui::IsWindowThread();
      QEventLoop box;
      QTimer::singleShot(100ms, &box, &QEventLoop::quit);
      boxLoop_ = box.exec();
      boxShown_.Raise();
    });
    boxShown_.WaitFor(kStepBound);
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

  // As the window system hands over the user's close (WM_DELETE_WINDOW),
  // from any thread.
  void CloseAsTheWindowSystemDoes() { QCoreApplication::postEvent(topWindow_, new QCloseEvent); }

  testsupport::FakeDevToolsPeer peer_;
  std::unique_ptr<Window> window_;
  QWindow* topWindow_ = nullptr;
  std::thread ending_, sender_;
  QMetaObject::Connection lastWindowClosed_;
  std::function<void()> afterCloseChecked_ = [] {};
  std::function<void()> afterDecision_ = [] {};
  std::function<void()> showBox_ = [this] { ShowBoxOnTheWindowThread(); };
  StepSignal closeReturned_, closeChecked_, boxShown_;
  std::atomic<int> boxesAsked_{0}, boxLoop_{-2};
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
  struct Steps {
    StepSignal running, go;
  } steps;
  ASSERT_TRUE(devtools::gThreadPool.Submit(
      [](void* parameter) {
        auto& steps = *static_cast<Steps*>(parameter);
        steps.running.Raise();
        steps.go.WaitFor(kStepBound);
        AppendLog("a handler's line");
      },
      &steps));
  ASSERT_TRUE(steps.running.WaitFor(kStepBound));
  afterDecision_ = [&] {
    steps.go.Raise();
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

// The two orders of a close and a decision that meet, each forced: the one
// that comes first is carried out whole.
TEST_F(ClosingDuringAnEnd, AfterTheCloseHasCheckedADecisionCarriesNothingOut) {
  // The close has found no end and asked the loop to end; the loop has not
  // returned yet when the end is decided.
  afterCloseChecked_ = [this] {
    ending_ = std::thread([] { EndAtStart("the end's message", kExitFailed); });
    ending_.join();
  };
  showBox_ = [] {};  // a box asked for is counted, and not waited for
  CloseAsTheWindowSystemDoes();
  const int code = platform::ui::RunEventLoop();

  EXPECT_TRUE(closeChecked_.WaitFor(0ms));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(boxesAsked_, 0);
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(ends_.empty());
}

TEST_F(ClosingDuringAnEnd, AfterTheDecisionHaltedACloseLeavesItsBoxUntilOk) {
  afterDecision_ = [this] {
    CloseAsTheWindowSystemDoes();
    ASSERT_TRUE(closeChecked_.WaitFor(kStepBound));
  };
  EndWhileTheWindowCloses([] {});

  EXPECT_TRUE(closeReturnedInTime_);
  EXPECT_TRUE(boxOnWindowThread_);
  EXPECT_EQ(boxLoop_, 0) << "the box's loop did not run until OK";
  EXPECT_EQ(endsWhenTheLoopEnded_, std::vector<int>{kExitFailed});
}

}  // namespace
}  // namespace app
