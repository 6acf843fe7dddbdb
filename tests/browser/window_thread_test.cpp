// gBrowser on the window thread: its connect waits run the window's events,
// and those events reach the same controller again (the reload button, the
// reload timer). An offscreen window makes the test's thread the window
// thread, with the program's own pump.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "browser/browser_controller.h"
#include "foundation/waits.h"
#include "platform/ui/application.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"
#include "tests/page/session_suite.h"

namespace browser {
namespace {

using page::testing::FakeBrowserTest;
using page::testing::kTarget;
using page::testing::PeerAnswer;

// Ends the test program when the test has not finished long after every wait
// in it is bounded: a deadlocked thread never comes back to fail an assertion.
class Watchdog {
 public:
  explicit Watchdog(const char* what) : what_(what), thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, std::chrono::seconds(90), [this] { return done_; })) return;
    std::fprintf(stderr, "still stuck after 90 s: %s\n", what_);
    std::_Exit(1);
  }

  const char* what_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

class WindowThreadTest : public FakeBrowserTest {
 protected:
  void SetUp() override {
    FakeBrowserTest::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application_ = std::make_unique<platform::ui::Application>(argc_, argv_);
    window_ =
        std::make_unique<platform::ui::Window>(platform::ui::WindowSpec{"test", {0, 0, 200, 100}},
                                               std::vector<platform::ui::ControlSpec>{});
    ASSERT_TRUE(foundation::IsGuiThread());
    peer_.Script("Runtime.evaluate",
                 PeerAnswer::Result(R"({"result":{"type":"number","value":2}})"));
    // Each test lets the upgrade through from a window event.
    peer_.WithholdUpgrade(true);
    controller_.BindToWebSocketUrl(peer_.PageUrl(kTarget));
  }
  void TearDown() override {
    controller_.Release();
    window_.reset();
    application_.reset();
    FakeBrowserTest::TearDown();
  }

  int argc_ = 1;
  char name_[13] = "test_browser";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<platform::ui::Application> application_;
  std::unique_ptr<platform::ui::Window> window_;
  BrowserController controller_;
};

// The nested call cannot wait for the connect beneath it on its own thread:
// it fails at once, and the connect beneath goes on to succeed.
TEST_F(WindowThreadTest, ACallFromAnEventRunDuringTheUpgradeWaitReturns) {
  const Watchdog watchdog("a call nested in the upgrade wait");
  std::atomic<bool> nestedReturned{false};
  std::atomic<int32_t> nested{-1};
  platform::ui::UiPost([&](platform::ui::Window&) {
    nested = controller_.Evaluate("1+1");
    nestedReturned = true;
    peer_.GrantWithheldUpgrades();
  });
  EXPECT_TRUE(controller_.EnsureConnected());
  EXPECT_TRUE(nestedReturned.load());
  EXPECT_EQ(nested.load(), 0);
  EXPECT_EQ(controller_.EvaluateToText("1+1"), "2");
  EXPECT_EQ(peer_.Sockets().size(), 1u);
}

// While another thread connects the same controller, the window thread waits
// for that outcome with its events running; one of them lets the upgrade
// through.
TEST_F(WindowThreadTest, TheWindowWaitsForAnotherThreadsConnectWithItsEventsRunning) {
  const Watchdog watchdog("the window thread waiting for another thread's connect");
  std::atomic<bool> workerConnected{false};
  std::thread worker([&] { workerConnected = controller_.EnsureConnected(); });
  ASSERT_TRUE(peer_.WaitSockets(1));
  std::atomic<bool> eventRan{false};
  platform::ui::UiPost([&](platform::ui::Window&) {
    eventRan = true;
    peer_.GrantWithheldUpgrades();
  });
  EXPECT_TRUE(controller_.EnsureConnected());
  worker.join();
  EXPECT_TRUE(eventRan.load());
  EXPECT_TRUE(workerConnected.load());
  EXPECT_EQ(peer_.Sockets().size(), 1u);
  EXPECT_EQ(controller_.EvaluateToText("1+1"), "2");
}

}  // namespace
}  // namespace browser
