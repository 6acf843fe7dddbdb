// The user's close while a handler on the window thread waits: the close comes
// as the window system hands it over, whatever the handler waits for (the
// login, a page that never loads, the browser's reply, its launch, a name
// lookup, on its own or inside an exchange) and whatever a task of the core's
// pool waits for meanwhile; the loop returns with 0 well before that wait
// would have ended, and nothing more leaves the program: no command, no
// request, no post to the maker's server, no log line, no thread started.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/alliance.h"
#include "app/app_threads.h"
#include "app/control_names.h"
#include "app/globals.h"
#include "app/launch_chain.h"
#include "app/main_window.h"
#include "app/record_upload.h"
#include "app/window_layout.h"
#include "browser/browser_controller.h"
#include "devtools/contexts_frames.h"
#include "devtools/core.h"
#include "foundation/locks.h"
#include "foundation/waits.h"
#include "platform/process_halt.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "tests/app/server_fixture.h"
#include "tests/support/fake_devtools_peer.h"
#include "tests/support/silent_name_lookup.h"
#include "tests/support/test_http_server.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::ui::Window;
using testsupport::FakeDevToolsPeer;
using testsupport::HoldSilentLookups;
using testsupport::kSilentHost;
using testsupport::kSilentLookup;
using testsupport::MakerRequest;
using testsupport::PeerAnswer;
using testsupport::ReleaseSilentLookups;

constexpr char kPage[] = "P1";
constexpr int32_t kReplyTimeoutMs = 20000;
// Only a wait that the close does not end uses this up.
constexpr auto kHangBound = 30s;
// A close ends the program well before the wait it cut short would have
// ended on its own: within this part of it. Every wait here lasts 5 s or
// more; a close takes well under a second.
constexpr int kWellBefore = 3;
// The pool's frame wait (60 steps of 50 ms) made ten times as long, and the
// browser launch's own wait for a page.
constexpr int kFrameWaitStretch = 10;
constexpr auto kFrameWait = 60 * 50ms * kFrameWaitStretch;
constexpr auto kLaunchWait = 60s;
// The DevTools endpoints' time-out, the attach check's whole wait.
constexpr auto kEndpointWait = 5s;

// Set by the stretched frame wait once a pool task is in it.
std::atomic<bool> gInFrameWait{false};
// Whether the frame stop that nobody started was sent.
std::atomic<bool> gFrameStopSent{false};

// A "browser" that starts and never lists a page; it notes its process id,
// whole once the note is there.
constexpr char kSilentBrowser[] =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "echo $$ > \"$d/pid.part\" && mv \"$d/pid.part\" \"$d/pid\"\n"
    "exec sleep 120\n";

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
  Window& window;
  const testsupport::TempDir& folder;
  // A debugging port of the test's own, for a browser that answers its first
  // page list only.
  testsupport::TestHttpServer& browserPort;
  // The user's close, from any thread; only the first counts.
  std::function<void()> close;
};

struct WaitCase {
  const char* name;
  // Clicked to start the handler; null when the arrangement starts it.
  const char16_t* button;
  // The wait the close cuts short, as long as it would last.
  std::chrono::milliseconds wait;
  bool loggedIn;
  std::function<void(Scene&)> arrange;
  // On the window thread: the handler is in its wait.
  std::function<bool(Scene&)> waiting;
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
    gInFrameWait = false;
    gFrameStopSent = false;
    if (GetParam().loggedIn)
      SetAccount("nick", "S", "U9");
    else
      SetAccount("", "", "");
    peer_.AddPage(kPage);
    devtools::InitDevToolsCore(1, kReplyTimeoutMs, 4, 2, 0);
    browser::gBrowser.BindToWebSocketUrl(peer_.PageUrl(kPage));
    // Threads that would start after the close are noted and held back.
    SetThreadStartSeam([this](std::string_view entry) {
      std::lock_guard lock(closeLock_);
      if (closed_) startedAfterClose_.emplace_back(entry);
      return !closed_;
    });

    window_ = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(gSettings));
    scene_ = std::make_unique<Scene>(
        Scene{peer_, maker_, *window_, folder_, browserPort_, [this] { CloseNow(); }});
    window_->SetText(kStartUrlField, "http://127.0.0.1:9/never-loads");
    GetParam().arrange(*scene_);
    window_->OnClicked(kRefreshListButton, OnRefreshListClicked);
    window_->OnClicked(kControlTabButton, OnOpenControlTabClicked);
    window_->OnClicked(kLaunchButton, OnLaunchBrowserClicked);
    window_->OnClosing(OnWindowWillBeDestroyed);
    window_->Show();
    platform::ui::EndLoopWithLastWindow();
  }
  void TearDown() override {
    if (watchdog_.joinable()) watchdog_.join();
    ReleaseSilentLookups();
    SetThreadStartSeam(nullptr);
    browser::gBrowser.Release();
    devtools::ShutdownDevToolsCore();
    devtools::detail::SetFrameTimingForTesting(nullptr, nullptr);
    window_.reset();
    platform::ui::EndLoopWithLastWindow(false);
    platform::LiftHaltForTests();
    const std::string browserPid = testsupport::ReadWholeFile(folder_.Path() / "browser" / "pid");
    if (!browserPid.empty()) kill(std::stoi(browserPid), SIGKILL);
    ServerFixture::TearDown();
  }

  // Posts the close to the top window, as the window system hands it over,
  // and notes what had left the program by then.
  void CloseNow() {
    std::lock_guard lock(closeLock_);
    if (closed_ || !topWindow_) return;
    closed_ = true;
    atClose_ = {Clock::now(), peer_.Messages().size(),
                peer_.HttpRequests().size() + browserPort_.RequestCount(), maker_.Requests().size(),
                logSeen_};
    QCoreApplication::postEvent(topWindow_, new QCloseEvent);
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
  testsupport::TestHttpServer browserPort_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Scene> scene_;
  std::thread watchdog_;
  std::mutex watchdogMutex_;
  std::condition_variable watchdogCv_;
  bool loopReturned_ = false;  // watchdogMutex_

  // What had left the program when the window was closed.
  struct AtClose {
    Clock::time_point when;
    size_t frames = 0, requests = 0, posts = 0;
    std::string log;
  };
  std::mutex closeLock_;
  QWindow* topWindow_ = nullptr;  // closeLock_
  bool closed_ = false;           // closeLock_, and each below
  AtClose atClose_;
  std::string logSeen_;
  std::vector<std::string> startedAfterClose_;
};

TEST_P(WindowClosedDuringAWait, TheLoopReturnsAtOnceWithZeroAndNothingMoreLeaves) {
  const WaitCase& c = GetParam();
  QWidget* top = ShownMainWindow();
  ASSERT_NE(top, nullptr);
  {
    std::lock_guard lock(closeLock_);
    topWindow_ = top->windowHandle();
  }

  // The user, on the window thread: whichever wait the handler is in, this
  // runs there and closes the window once the handler waits. A wait that
  // keeps the thread from running it closes the window itself.
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    std::string log = window_->Text(kLogBox);
    {
      std::lock_guard lock(closeLock_);
      if (closed_) return;
      logSeen_ = std::move(log);
    }
    if (c.waiting(*scene_)) CloseNow();
  });
  user.start(20);
  if (c.button) {
    auto* button = top->findChild<QAbstractButton*>(QString::fromUtf16(c.button));
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
  }
  StartWatchdog(top->windowHandle());
  const int code = platform::ui::RunEventLoop();
  const Clock::time_point returnedAt = Clock::now();
  StopWatchdog();
  user.stop();

  // Copied out: the thread-start seam takes the lock, also while the work
  // lock is awaited below.
  AtClose atClose;
  std::vector<std::string> startedAfterClose;
  {
    std::lock_guard lock(closeLock_);
    ASSERT_TRUE(closed_);
    atClose = atClose_;
    startedAfterClose = startedAfterClose_;
  }
  EXPECT_EQ(code, 0);
  EXPECT_LT(returnedAt - atClose.when, c.wait / kWellBefore) << "the close did not end the wait";
  EXPECT_EQ(peer_.Messages().size(), atClose.frames);
  EXPECT_EQ(peer_.HttpRequests().size() + browserPort_.RequestCount(), atClose.requests);
  EXPECT_EQ(window_->Text(kLogBox), atClose.log);
  EXPECT_EQ(startedAfterClose, std::vector<std::string>{});
  // The refresh thread lets go of the work lock once its handler returned; a
  // login seen now changes nothing.
  SetAccount("nick", "S", "U9");
  const auto due = Clock::now() + kHangBound;
  bool refreshEnded = false;
  while (!(refreshEnded = gWorkLock->try_lock()) && Clock::now() < due)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(refreshEnded);
  gWorkLock->unlock();
  EXPECT_EQ(maker_.Requests().size(), atClose.posts);
  EXPECT_FALSE(std::filesystem::exists(folder_.Sub("nick/LData/2026-12-15/LData.txt")));
}

// A page list naming the fake peer's page, as a browser on `port` gives it.
std::string PageList(uint16_t port) {
  return R"([{"id":"P1","type":"page","url":"about:blank","webSocketDebuggerUrl":"ws://127.0.0.1:)" +
         std::to_string(port) + R"(/devtools/page/P1"}])";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WindowClosedDuringAWait,
    ::testing::Values(
        // "刷新列表" before any login: the handler logs "请先登录" and waits 5 s.
        WaitCase{"TheLogin", u"刷新列表", 5000ms, false, [](Scene&) {},
                 [](Scene& scene) { return CountOf(scene.window.Text(kLogBox), "请先登录") == 1; }},
        // "刷新列表" once logged in, where the maker's server never answers:
        // the exchange waits 30 s for a byte.
        WaitCase{"TheMakersAnswer", u"刷新列表", 30000ms, true,
                 [](Scene& scene) {
                   scene.maker.SetAnswer(MakerRequest::kAllianceList,
                                         testsupport::HttpReply::Hang());
                 },
                 [](Scene& scene) {
                   return scene.maker.RequestsOf(MakerRequest::kAllianceList).size() == 1;
                 }},
        // The same where the maker's server has a name that its name server
        // never answers: the exchange is still looking the name up.
        WaitCase{"TheMakersNameLookup", u"刷新列表", kSilentLookup, true,
                 [](Scene& scene) {
                   gSettings.serverHost = kSilentHost;
                   HoldSilentLookups(scene.close);
                 },
                 [](Scene&) { return false; }},
        // "2.取控制标签页打开网址" on a page that never loads: the load wait
        // polls for 20 s.
        WaitCase{"APageThatNeverLoads", u"按钮_打开网址", 20000ms, false, [](Scene&) {},
                 [](Scene& scene) { return SentAfterNavigate(scene.peer, "Runtime.evaluate"); }},
        // The same where the browser never answers the navigation: the reply
        // wait lasts its whole time-out.
        WaitCase{"TheBrowsersReply", u"按钮_打开网址", std::chrono::milliseconds(kReplyTimeoutMs),
                 false,
                 [](Scene& scene) { scene.peer.Script("Page.navigate", PeerAnswer::None()); },
                 [](Scene& scene) { return SentAfterNavigate(scene.peer, "Page.navigate"); }},
        // The same page load, while a task of the core's pool waits for the
        // start of a frame that the browser says stopped loading but never
        // said started: the close's shut-down of the core waits for the pool.
        WaitCase{
            "APoolTaskInTheFrameWait", u"按钮_打开网址", kFrameWait, false,
            [](Scene&) {
              devtools::detail::SetFrameTimingForTesting(nullptr, [](int32_t ms) {
                gInFrameWait = true;
                foundation::DelayMs(ms * kFrameWaitStretch);
              });
            },
            [](Scene& scene) {
              if (!SentAfterNavigate(scene.peer, "Runtime.evaluate")) return false;
              if (!gFrameStopSent.exchange(true))
                scene.peer.Emit(
                    kPage,
                    R"({"method":"Page.frameStoppedLoading","params":{"frameId":"UNSTARTED"}})");
              return gInFrameWait.load();
            }},
        // "1.启动连接浏览器" where no browser runs yet: the one started never
        // lists a page, and the launch waits 60 s for one.
        WaitCase{"TheBrowsersLaunch", u"按钮_启动连接浏览器", kLaunchWait, false,
                 [](Scene& scene) {
                   ASSERT_TRUE(scene.folder.WriteFile("browser/chromium", kSilentBrowser, true));
                   const uint16_t quietPort = testsupport::TestHttpServer().Port();
                   scene.window.SetText(kBrowserPathField, scene.folder.Sub("browser/chromium"));
                   scene.window.SetText(kPortField, std::to_string(quietPort));
                 },
                 [](Scene& scene) {
                   return std::filesystem::exists(scene.folder.Path() / "browser" / "pid");
                 }},
        // The same where a browser already runs: its page list names a page,
        // and the check of that page never gets an answer.
        WaitCase{"TheAttachCheck", u"按钮_启动连接浏览器", kEndpointWait, false,
                 [](Scene& scene) {
                   const uint16_t port = scene.browserPort.Port();
                   scene.browserPort.SetHandler(
                       [port, lists = std::make_shared<std::atomic<int>>()](
                           const testsupport::HttpRequestSeen&) {
                         return ++*lists == 1 ? testsupport::HttpReply::Text(200, PageList(port))
                                              : testsupport::HttpReply::Hang();
                       });
                   scene.window.SetText(kPortField, std::to_string(port));
                 },
                 [](Scene& scene) { return scene.browserPort.RequestCount() == 2; }},
        // The record upload's tick, whose public-IP service has a name that
        // its name server never answers.
        WaitCase{"APublicIpNameLookup", nullptr, kSilentLookup, false,
                 [](Scene& scene) {
                   gSettings.publicIpHost = kSilentHost;
                   HoldSilentLookups(scene.close);
                   scene.window.AddRow(
                       kRecordList, {"1", "作者", "标题", "vid1", "", "1", "", "1", "1500", "0"});
                   scene.window.OnTimer(kSyncTimer, OnSyncTimer);
                   scene.window.SetTimerPeriod(kSyncTimer, 50);
                 },
                 [](Scene&) { return false; }}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
