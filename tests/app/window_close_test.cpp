// The user's close while a handler on the window thread waits: the close comes
// as the window system hands it over, whatever the handler waits for (the
// login, a page that never loads, the browser's reply); the loop returns with
// 0 at once, and nothing more leaves the program: no command, no post to the
// maker's server, no log line.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "app/alliance.h"
#include "app/control_names.h"
#include "app/globals.h"
#include "app/launch_chain.h"
#include "app/main_window.h"
#include "app/window_layout.h"
#include "browser/browser_controller.h"
#include "devtools/core.h"
#include "foundation/locks.h"
#include "platform/process_halt.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "tests/app/server_fixture.h"
#include "tests/support/fake_devtools_peer.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::ui::Window;
using testsupport::FakeDevToolsPeer;
using testsupport::MakerRequest;
using testsupport::PeerAnswer;

constexpr char kPage[] = "P1";
constexpr int32_t kReplyTimeoutMs = 20000;
// Only a wait that the close does not end uses this up.
constexpr auto kHangBound = 30s;

QWidget* ShownMainWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->objectName() == QLatin1String("Quorvik")) return top;
  return nullptr;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Whether the methods after the last "Page.navigate" include `method`.
bool SentAfterNavigate(const FakeDevToolsPeer& peer, std::string_view method) {
  const std::vector<std::string> methods = peer.Methods(kPage);
  bool navigated = false, sent = false;
  for (const std::string& m : methods) {
    if (m == "Page.navigate") {
      navigated = true;
      sent = false;
    }
    if (navigated && m == method) sent = true;
  }
  return sent;
}

// What a case arranges and looks at.
struct Scene {
  FakeDevToolsPeer& peer;
  testsupport::MakerServer& maker;
  const Window& window;
};

struct WaitCase {
  const char* name;
  const char16_t* button;
  // The wait the close cuts short, as long as it would last.
  std::chrono::milliseconds wait;
  bool loggedIn;
  std::function<void(Scene&)> arrange;
  // On the window thread: the handler is in its wait.
  std::function<bool(const Scene&)> waiting;
};

void PrintTo(const WaitCase& waitCase, std::ostream* out) {
  *out << waitCase.name;
}

class WindowClosedDuringAWait : public apptest::ServerFixture,
                                public ::testing::WithParamInterface<WaitCase> {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    gWorkLock = foundation::NewLock();
    gReloadPeriodMs = 300000;
    gStartDate = "2026-12-15";
    if (GetParam().loggedIn)
      SetAccount("nick", "S", "U9");
    else
      SetAccount("", "", "");
    peer_.AddPage(kPage);
    devtools::InitDevToolsCore(1, kReplyTimeoutMs, 4, 2, 0);
    browser::gBrowser.BindToWebSocketUrl(peer_.PageUrl(kPage));

    window_ = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(gSettings));
    scene_ = std::make_unique<Scene>(Scene{peer_, maker_, *window_});
    GetParam().arrange(*scene_);
    window_->SetText(kStartUrlField, "http://127.0.0.1:9/never-loads");
    window_->OnClicked(kRefreshListButton, OnRefreshListClicked);
    window_->OnClicked(kControlTabButton, OnOpenControlTabClicked);
    window_->OnClosing(OnWindowWillBeDestroyed);
    window_->Show();
    platform::ui::EndLoopWithLastWindow();
  }
  void TearDown() override {
    if (watchdog_.joinable()) watchdog_.join();
    browser::gBrowser.Release();
    devtools::ShutdownDevToolsCore();
    window_.reset();
    platform::ui::EndLoopWithLastWindow(false);
    platform::LiftHaltForTests();
    ServerFixture::TearDown();
  }

  // Should the loop not return, a login and a close given late let a handler
  // that waits for one run on: the test then fails instead of hanging.
  void StartWatchdog(QWindow* top) {
    watchdog_ = std::thread([this, top] {
      std::unique_lock lock(watchdogMutex_);
      if (watchdogCv_.wait_for(lock, kHangBound, [this] { return loopReturned_; })) return;
      SetAccount("nick", "S", "U9");
      QCoreApplication::postEvent(top, new QCloseEvent);
    });
  }
  void StopWatchdog() {
    {
      std::lock_guard lock(watchdogMutex_);
      loopReturned_ = true;
    }
    watchdogCv_.notify_all();
    watchdog_.join();
  }

  FakeDevToolsPeer peer_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Scene> scene_;
  std::thread watchdog_;
  std::mutex watchdogMutex_;
  std::condition_variable watchdogCv_;
  bool loopReturned_ = false;  // watchdogMutex_
};

TEST_P(WindowClosedDuringAWait, TheLoopReturnsAtOnceWithZeroAndNothingMoreLeaves) {
  const WaitCase& c = GetParam();
  QWidget* top = ShownMainWindow();
  ASSERT_NE(top, nullptr);
  auto* button = top->findChild<QAbstractButton*>(QString::fromUtf16(c.button));
  ASSERT_NE(button, nullptr);

  // The user, on the window thread: whichever wait the handler is in, this
  // runs there and closes the window once the handler waits.
  bool closed = false;
  Clock::time_point closedAt;
  size_t framesAtClose = 0, requestsAtClose = 0, postsAtClose = 0;
  std::string logAtClose;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (closed || !c.waiting(*scene_)) return;
    closed = true;
    closedAt = Clock::now();
    framesAtClose = peer_.Messages().size();
    requestsAtClose = peer_.HttpRequests().size();
    postsAtClose = maker_.Requests().size();
    logAtClose = window_->Text(kLogBox);
    QCoreApplication::postEvent(top->windowHandle(), new QCloseEvent);
  });
  user.start(20);
  QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
  StartWatchdog(top->windowHandle());
  const int code = platform::ui::RunEventLoop();
  const Clock::time_point returnedAt = Clock::now();
  StopWatchdog();
  user.stop();

  ASSERT_TRUE(closed);
  EXPECT_EQ(code, 0);
  EXPECT_LT(returnedAt - closedAt, c.wait) << "the close did not end the wait";
  EXPECT_EQ(peer_.Messages().size(), framesAtClose);
  EXPECT_EQ(peer_.HttpRequests().size(), requestsAtClose);
  EXPECT_EQ(window_->Text(kLogBox), logAtClose);
  // The refresh thread lets go of the work lock once its handler returned; a
  // login seen now changes nothing.
  SetAccount("nick", "S", "U9");
  const auto due = Clock::now() + kHangBound;
  bool refreshEnded = false;
  while (!(refreshEnded = gWorkLock->try_lock()) && Clock::now() < due)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(refreshEnded);
  gWorkLock->unlock();
  EXPECT_EQ(maker_.Requests().size(), postsAtClose);
  EXPECT_FALSE(std::filesystem::exists(folder_.Sub("nick/LData/2026-12-15/LData.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WindowClosedDuringAWait,
    ::testing::Values(
        // "刷新列表" before any login: the handler logs "请先登录" and waits 5 s.
        WaitCase{"TheLogin", u"刷新列表", 5000ms, false, [](Scene&) {},
                 [](const Scene& scene) {
                   return CountOf(scene.window.Text(kLogBox), "请先登录") == 1;
                 }},
        // "刷新列表" once logged in, where the maker's server never answers:
        // the exchange waits 30 s for a byte.
        WaitCase{"TheMakersAnswer", u"刷新列表", 30000ms, true,
                 [](Scene& scene) {
                   scene.maker.SetAnswer(MakerRequest::kAllianceList,
                                         testsupport::HttpReply::Hang());
                 },
                 [](const Scene& scene) {
                   return scene.maker.RequestsOf(MakerRequest::kAllianceList).size() == 1;
                 }},
        // "2.取控制标签页打开网址" on a page that never loads: the load wait
        // polls for 20 s.
        WaitCase{
            "APageThatNeverLoads", u"按钮_打开网址", 20000ms, false, [](Scene&) {},
            [](const Scene& scene) { return SentAfterNavigate(scene.peer, "Runtime.evaluate"); }},
        // The same where the browser never answers the navigation: the reply
        // wait lasts its whole time-out.
        WaitCase{
            "TheBrowsersReply", u"按钮_打开网址", std::chrono::milliseconds(kReplyTimeoutMs), false,
            [](Scene& scene) { scene.peer.Script("Page.navigate", PeerAnswer::None()); },
            [](const Scene& scene) { return SentAfterNavigate(scene.peer, "Page.navigate"); }}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
