// The work loop: visits every author of the alliance list "超级列表框6" in
// turn on its own thread, under gWorkLock: opens the author's page, waits for
// it and for the capture of the author's videos, and runs the per-author
// work. Started by the button "开始执行" and by a loaded alliance list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr std::string_view kWorkLoopThread = "WorkLoopThread";

// Button "开始执行": starts WorkLoopThread and returns.
void OnStartClicked();
void WorkLoopThread(std::uintptr_t parameter);
// One run over the rows the list has when it begins; a run started while
// another is active waits for it.
void RunWorkLoop();

// Button "3.取框架元素操作", and the loop once per author: the per-author work
// on the controlled tab, and its result in the log.
void OnFrameOperationsClicked();

// One row of the alliance list as the loop reads it.
struct AllianceRow {
  std::string name;  // column 1
  std::string url;   // column 2, the author's page
};

// The list's rows, copied on the window thread; empty without a window.
std::vector<AllianceRow> ReadAllianceRows();

}  // namespace app
