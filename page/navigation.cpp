// Loading an address, reloading, stopping, and waiting until the new
// document and all its frames are complete. Navigate and Reload mark the
// document they leave, so the wait can tell it from the next one.
#include <mutex>
#include <string>
#include <vector>

#include "devtools/contexts_frames.h"
#include "devtools/core.h"
#include "foundation/waits.h"
#include "page/frame_handle.h"
#include "page/frame_tree.h"
#include "page/load_scripts.h"
#include "page/message_writer.h"
#include "page/page_session.h"
#include "page/page_wait_deadline.h"

namespace page {

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

constexpr int32_t kDefaultLoadTimeoutMs = 5000;
constexpr int32_t kLoadPollMs = 1000;

// Removes a page's rows from the last to the first; the removed rows are
// destroyed after the lock is left.
template <typename Row, typename Drop>
void DropRows(std::vector<Row>& table, platform::RecursiveLock& lock, int32_t pageKey, Drop drop) {
  std::vector<Row> removed;
  Guard guard(lock);
  for (size_t i = table.size(); i-- > 0;) {
    if (table[i].pageKey != pageKey || !drop(table[i])) continue;
    removed.push_back(std::move(table[i]));
    table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace

bool PageSession::StopLoading() {
  if (!EnsureConnected()) return false;
  return SendCommand(nullptr, R"({"method":"Page.stopLoading"})") == devtools::kCommandAnswered;
}

bool PageSession::Navigate(std::string_view url, std::string_view referrer) {
  UpdateFields([](PageControllerFields& fields) { fields.freshBind = 0; });
  if (!EnsureConnected()) return false;
  MessageWriter message;
  message.Begin("Page.stopLoading");
  if (SendCommand(nullptr, message) != devtools::kCommandAnswered) return false;
  PruneFrameCaches({}, false);
  if (Evaluate(kLoadMarkerScript) != 1) return false;
  if (GetUrl() == url) return Reload();

  message.Begin("Page.navigate");
  foundation::JsonWriter& writer = message.Writer();
  writer.Key("params");
  writer.StartObject();
  writer.Key("url");
  writer.String(url);
  writer.Key("transitionType");
  writer.String("address_bar");
  if (!referrer.empty()) {
    writer.Key("referrer");
    writer.String(referrer);
  }
  writer.EndObject();
  // An error answer (a bad address) still counts: the load wait decides.
  return SendCommand(nullptr, message) == devtools::kCommandAnswered;
}

bool PageSession::Reload(int32_t ignoreCache) {
  UpdateFields([](PageControllerFields& fields) { fields.freshBind = 0; });
  PruneFrameCaches({}, false);
  if (Evaluate(kLoadMarkerScript) != 1) return false;
  if (!EnsureConnected()) return false;
  MessageWriter message;
  message.Begin("Page.stopLoading");
  if (SendCommand(nullptr, message) != devtools::kCommandAnswered) return false;
  if (!EnsureConnected()) return false;
  message.Begin("Page.reload");
  if (ignoreCache == 1) {
    foundation::JsonWriter& writer = message.Writer();
    writer.Key("params");
    writer.StartObject();
    writer.Key("ignoreCache");
    writer.Bool(true);
    writer.EndObject();
  }
  return SendCommand(nullptr, message) == devtools::kCommandAnswered;
}

bool PageSession::WaitForLoad(int32_t timeoutMs) {
  const detail::PageWaitDeadline deadline(*this,
                                          timeoutMs == 0 ? kDefaultLoadTimeoutMs : timeoutMs);
  bool ready = false;
  for (;;) {
    if (!deadline.TimeLeft()) return false;
    foundation::DelayMs(kLoadPollMs);
    if (foundation::WaitsEnded()) return false;
    EvaluateResult state;
    if (!ready && Evaluate(kLoadStateScript, {}, &state) == 1 &&
        state.stringValue.starts_with("complete")) {
      // Right after a bind any complete document counts; after Navigate or
      // Reload only one without the marker, the new one.
      ready = Fields().freshBind == 1 || state.stringValue.find("old") == std::string::npos;
    }
    if (!ready) continue;
    std::vector<FrameRecord> frames;
    if (ListFrameTree(frames) == 1 && AreAllFramesComplete(frames)) {
      PruneFrameCaches(frames, true);
      return true;
    }
  }
}

bool PageSession::AreAllFramesComplete(std::vector<FrameRecord>& frames) {
  AttachFrameContexts(frames);
  if (frames.empty()) return false;
  for (const FrameRecord& frame : frames) {
    // A frame without a context is not loaded as far as anyone can tell.
    if (ContextIdOfHandle(frame.contextHandle) <= 0) return false;
    EvaluateResult state;
    if (Evaluate(kReadyStateScript, frame.contextHandle, &state) != 1) return false;
    if (state.stringValue != "complete") return false;
  }
  return true;
}

void PageSession::PruneFrameCaches(const std::vector<FrameRecord>& frames, bool keepListed) {
  const int32_t pageKey = Fields().pageKey;
  DropRows(devtools::gFrameLoadRows, devtools::gFrameLoadLock, pageKey,
           [&](const devtools::FrameLoadRow& row) {
             if (!keepListed) return true;
             for (const FrameRecord& frame : frames)
               if (FrameIdOfKey(frame.frameKey) == row.frameId) return false;
             return true;
           });
  // Contexts are kept per session: the same frame id read through another
  // session is another frame's context.
  DropRows(devtools::gContextRows, devtools::gContextLock, pageKey,
           [&](const devtools::ContextRow& row) {
             if (!keepListed) return true;
             for (const FrameRecord& frame : frames)
               if (frame.frameKey == row.frameKey) return false;
             return true;
           });
}

bool PageSession::HasFrameStoppedLoadingSince(std::string_view frameKey, int64_t sinceMs) {
  if (!EnsureConnected()) return false;
  const int32_t pageKey = Fields().pageKey;
  Guard guard(devtools::gOptionsLock);
  for (size_t i = devtools::gFrameStopRows.size(); i-- > 0;) {
    const devtools::FrameStopRow& row = devtools::gFrameStopRows[i];
    if (row.pageKey == pageKey && row.frameKey == frameKey) return row.stopTimeMs > sinceMs;
  }
  return false;
}

}  // namespace page
