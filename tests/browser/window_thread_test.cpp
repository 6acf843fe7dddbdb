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
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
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

  // Runs `task` from a window event once the peer has seen `sockets`
  // sockets, the last of them waiting for its upgrade.
  void PostOnceTheUpgradeWaits(size_t sockets, std::function<void()> task) {
    platform::ui::UiPost([this, sockets, task](platform::ui::Window&) {
      if (peer_.Sockets().size() < sockets)
        PostOnceTheUpgradeWaits(sockets, task);
      else
        task();
    });
  }

  // Who else connects controller_'s page: the controller itself, a copy of
  // it or a second controller bound to the page, the last two kept in `held`.
  enum class Sharer { kSameController, kCopy, kSecondController };
  BrowserController& SharerOf(Sharer sharer, std::optional<BrowserController>& held) {
    switch (sharer) {
      case Sharer::kCopy:
        return held.emplace(controller_);
      case Sharer::kSecondController:
        held.emplace().BindToWebSocketUrl(peer_.PageUrl(kTarget));
        return *held;
      case Sharer::kSameController:
        break;
    }
    return controller_;
  }
  static constexpr std::pair<Sharer, const char*> kSharers[] = {
      {Sharer::kSameController, "the same controller"},
      {Sharer::kCopy, "a copy"},
      {Sharer::kSecondController, "a second controller"},
  };

  int argc_ = 1;
  char name_[13] = "test_browser";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<platform::ui::Application> application_;
  std::unique_ptr<platform::ui::Window> window_;
  BrowserController controller_;
};

// A call nested beneath the window thread's own connect cannot wait for it:
// the same controller, a copy and a second controller of the page fail at
// once and open nothing of their own; the connect beneath goes on to succeed.
TEST_F(WindowThreadTest, ACallFromAnEventRunDuringTheUpgradeWaitReturns) {
  const Watchdog watchdog("a call nested in the upgrade wait");
  for (const auto& [sharer, name] : kSharers) {
    SCOPED_TRACE(name);
    peer_.WithholdUpgrade(true);
    const size_t sockets = peer_.Sockets().size();
    std::atomic<int> nested{-1};
    PostOnceTheUpgradeWaits(sockets + 1, [&] {
      std::optional<BrowserController> held;
      nested = SharerOf(sharer, held).EnsureConnected() ? 1 : 0;
      peer_.GrantWithheldUpgrades();
    });
    EXPECT_TRUE(controller_.EnsureConnected());
    EXPECT_EQ(nested.load(), 0);
    EXPECT_EQ(controller_.EvaluateToText("1+1"), "2");
    EXPECT_EQ(peer_.Sockets().size(), sockets + 1);
    controller_.Release();
  }
}

// While another thread connects the page, the window thread waits for that
// outcome with its events running (one of them lets the upgrade through),
// whether it connects the same controller, a copy or a second controller.
TEST_F(WindowThreadTest, TheWindowWaitsForAnotherThreadsConnectWithItsEventsRunning) {
  const Watchdog watchdog("the window thread waiting for another thread's connect");
  for (const auto& [sharer, name] : kSharers) {
    SCOPED_TRACE(name);
    peer_.WithholdUpgrade(true);
    const size_t sockets = peer_.Sockets().size();
    std::atomic<bool> workerConnected{false};
    std::thread worker([&] { workerConnected = controller_.EnsureConnected(); });
    const bool opened = peer_.WaitSockets(sockets + 1);
    std::optional<BrowserController> held;
    BrowserController& other = SharerOf(sharer, held);
    std::atomic<bool> eventRan{false};
    platform::ui::UiPost([&](platform::ui::Window&) {
      eventRan = true;
      peer_.GrantWithheldUpgrades();
    });
    EXPECT_TRUE(other.EnsureConnected());
    worker.join();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(eventRan.load());
    EXPECT_TRUE(workerConnected.load());
    EXPECT_EQ(peer_.Sockets().size(), sockets + 1);
    EXPECT_EQ(other.EvaluateToText("1+1"), "2");
    controller_.Release();
  }
}

// A window event that closes the connection while the connect waits for its
// upgrade ends the connect then, not when the wait would have run out.
TEST_F(WindowThreadTest, AnEventClosingTheConnectionDuringTheUpgradeWaitEndsTheConnect) {
  const Watchdog watchdog("a connect whose connection an event closed");
  std::atomic<bool> disconnected{false};
  PostOnceTheUpgradeWaits(1, [&] { disconnected = controller_.Disconnect(); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(controller_.EnsureConnected());
  // The upgrade wait alone lasts 6 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(disconnected.load());
  EXPECT_TRUE(peer_.WaitSocketClosed(0));

  peer_.WithholdUpgrade(false);
  EXPECT_EQ(controller_.EvaluateToText("1+1"), "2");
  EXPECT_EQ(peer_.Sockets().size(), 2u);
}

}  // namespace
}  // namespace browser
