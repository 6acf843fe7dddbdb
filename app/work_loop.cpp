#include "app/work_loop.h"

#include <mutex>

#include "app/app_log.h"
#include "app/app_threads.h"
#include "app/author_work.h"
#include "app/capture.h"
#include "app/control_names.h"
#include "app/globals.h"
#include "app/launch_chain.h"
#include "app/platform_site.h"
#include "app/work_rules.h"
#include "browser/browser_controller.h"
#include "foundation/locks.h"
#include "foundation/waits.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"

namespace app {
namespace {

constexpr int32_t kCapturePolls = 10;
constexpr int32_t kPauseBetweenAuthorsMs = 5000;

void EmptyCapture() {
  std::lock_guard lock(gAccountLock);
  gCapturedVideoList.clear();
  gCapturedVideoCount = 0;
}

bool CaptureEmpty() {
  std::lock_guard lock(gAccountLock);
  return gCapturedVideoList.empty();
}

// The author's page, opened only when it is a web address.
bool OpenAuthorPage(const std::string& url) {
  return IsOpenableAuthorUrl(url) && OpenPage(url);
}

void VisitAuthor(const AllianceRow& row) {
  auto& tab = browser::gBrowser;
  tab.WaitForElement(site::kProfileHeaderSelector, 0, tab.GetFrameContextByIndex(1));
  AppendLog(row.name + " 的主页访问成功");
  for (int32_t poll = 0; poll < kCapturePolls && CaptureEmpty(); ++poll) {
    foundation::DelayMs(1000);
    foundation::PumpMessagesIfInput();
  }
  OnFrameOperationsClicked();
  EmptyCapture();
  foundation::DelayMs(kPauseBetweenAuthorsMs);
  AppendLog("即将开始下一个");
}

}  // namespace

void OnStartClicked() {
  StartAppThread(kWorkLoopThread, WorkLoopThread);
}

void WorkLoopThread(std::uintptr_t) {
  RunWorkLoop();
}

void RunWorkLoop() {
  // Held to the end of the run, whichever way it ends.
  foundation::LockGuard hold(gWorkLock);
  gRunActive = 0;
  const std::vector<AllianceRow> rows = ReadAllianceRows();
  if (rows.empty()) {
    AppendLog("暂无可刷列表");
    return;
  }
  EmptyCapture();
  gRunActive = 1;
  for (const AllianceRow& row : rows) {
    gRunActive = 1;
    EmptyCapture();
    ArmCapture();
    // A page that does not open goes straight on to the next author.
    if (OpenAuthorPage(row.url)) VisitAuthor(row);
    foundation::PumpMessagesIfInput();
  }
  gRunActive = 0;
}

void OnFrameOperationsClicked() {
  AppendLog(WorkOnAuthor() ? "取框架元素操成功" : "取框架元素操失败");
}

std::vector<AllianceRow> ReadAllianceRows() {
  std::vector<AllianceRow> rows;
  platform::ui::UiSend([&rows](platform::ui::Window& window) {
    const int count = window.RowCount(kAllianceList);
    for (int row = 0; row < count; ++row) {
      rows.push_back({window.Cell(kAllianceList, row, 1), window.Cell(kAllianceList, row, 2)});
    }
  });
  return rows;
}

}  // namespace app
