/*
 * Keeps per-page rows of execution contexts, frame loads and frame stops, each table under its own
 * core lock. The rows are updated from events. Composite keys join two parts with kKeySeparator
 * and are read back by KeyFirstPart and KeySecondPart. A frame stop logs its time, prunes stale
 * stop rows and polls the load table for the frame's start before calling the frame-stopped
 * routine. ForgetTarget clears a target from four tables, reading its session id before the
 * context rows go. All timing goes through a clock and sleep that tests can replace.
 */
#include "devtools/contexts_frames.h"

#include <mutex>
#include <utility>

#include "devtools/core.h"
#include "devtools/event_routines.h"
#include "devtools/override_kinds.h"
#include "foundation/waits.h"

namespace devtools {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// An empty member means the default: PerfCounterMs for the clock, DelayMs for the sleep.
struct FrameTiming {
  std::function<int64_t()> now;
  std::function<void(int32_t)> sleep;
};

std::mutex gTimingMutex;
FrameTiming gTiming;

// A copy is returned, so the functions run outside gTimingMutex and a stop keeps one clock even if
// a test swaps it midway.
FrameTiming CurrentTiming() {
  std::lock_guard<std::mutex> lock(gTimingMutex);
  return gTiming;
}

int64_t NowMs(const FrameTiming& timing) {
  return timing.now ? timing.now() : foundation::PerfCounterMs();
}

// A pool task's sleep: the core's stop cuts it short.
void SleepMs(const FrameTiming& timing, int32_t ms) {
  if (timing.sleep) {
    timing.sleep(ms);
  } else {
    foundation::DelayMs(ms);
  }
}

// Removes matching rows from the last to the first, so no row is skipped;
// the removed rows are destroyed after the lock is left.
template <typename Row, typename Match>
void RemoveRows(std::vector<Row>& table, platform::RecursiveLock& lock, Match match) {
  std::vector<Row> removed;
  {
    Guard guard(lock);
    for (size_t i = table.size(); i-- > 0;) {
      if (!match(table[i])) continue;
      removed.push_back(std::move(table[i]));
      table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// Marks the frame loaded once its start is recorded; false when it never was
// (or the frame is already marked loaded) within the wait, or the core
// stopped meanwhile: its shut-down waits for this task.
bool MarkFrameLoaded(const FrameTiming& timing, const std::string& frameId, int32_t pageKey) {
  // At most 60 tries of 50 ms each, so a stop waits about 3000 ms for its frame's start.
  for (int attempt = 0; attempt < kFrameStartWaitAttempts; ++attempt) {
    {
      Guard guard(gFrameLoadLock);
      for (auto& row : gFrameLoadRows) {
        if (row.pageKey != pageKey || row.frameId != frameId) continue;
        if (row.loaded == 0) {
          row.loaded = 1;
          return true;
        }
        // An already loaded row is not marked again; the loop keeps sleeping and rechecking until
        // a new start resets it or the tries run out.
        break;
      }
    }
    SleepMs(timing, kFrameStartWaitStepMs);
    // Checked after the sleep, so the core's shut-down ends the polling at the next step.
    if (foundation::WaitsEnded()) break;
  }
  return false;
}

}  // namespace

std::string JoinKey(std::string_view first, std::string_view second) {
  std::string key;
  key.reserve(first.size() + kKeySeparator.size() + second.size());
  key.append(first).append(kKeySeparator).append(second);
  return key;
}

std::string KeyFirstPart(std::string_view text) {
  return std::string(text.substr(0, text.find(kKeySeparator)));
}

std::string KeySecondPart(std::string_view text) {
  const size_t first = text.find(kKeySeparator);
  if (first == std::string_view::npos) return {};
  const std::string_view rest = text.substr(first + kKeySeparator.size());
  return std::string(rest.substr(0, rest.find(kKeySeparator)));
}

void RecordContextCreated(int64_t contextId, const std::string& frameId,
                          const std::string& sessionId, int32_t pageKey) {
  ContextRow row{JoinKey(std::to_string(contextId), sessionId), JoinKey(frameId, sessionId),
                 pageKey};
  Guard guard(gContextLock);
  for (auto& existing : gContextRows) {
    if (existing.pageKey == pageKey && KeyFirstPart(existing.frameKey) == frameId) {
      existing = std::move(row);
      return;
    }
  }
  gContextRows.push_back(std::move(row));
}

void RecordFrameStartedLoading(const std::string& frameId, int32_t pageKey) {
  Guard guard(gFrameLoadLock);
  for (auto& row : gFrameLoadRows) {
    if (row.pageKey == pageKey && row.frameId == frameId) {
      // Reset to 0 so that the next stop can mark the frame loaded again.
      row.loaded = 0;
      return;
    }
  }
  gFrameLoadRows.push_back(FrameLoadRow{frameId, 0, pageKey});
}

void RecordFrameStoppedLoading(const std::string& frameId, const std::string& sessionId,
                               int32_t pageKey) {
  const FrameTiming timing = CurrentTiming();
  const int64_t stopTime = NowMs(timing);
  const std::string frameKey = JoinKey(frameId, sessionId);
  {
    // Declared before the guard, so the expired rows are destroyed only after gOptionsLock is
    // left.
    std::vector<FrameStopRow> expired;
    Guard guard(gOptionsLock);
    bool replaced = false;
    // The table is walked from the back because rows are erased during the walk. Rows of every
    // page can expire, but the matching row only gets its time refreshed. For example, at stopTime
    // 200000 a row stopped at 10000 is 190000 ms old and goes.
    for (size_t i = gFrameStopRows.size(); i-- > 0;) {
      FrameStopRow& row = gFrameStopRows[i];
      if (row.pageKey == pageKey && row.frameKey == frameKey) {
        row.stopTimeMs = stopTime;
        replaced = true;
      } else if (stopTime - row.stopTimeMs > kFrameStopMaxAgeMs) {
        expired.push_back(std::move(row));
        gFrameStopRows.erase(gFrameStopRows.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (!replaced) gFrameStopRows.push_back(FrameStopRow{frameKey, stopTime, pageKey});
  }
  // The result is ignored, so the routine is called whether or not the frame got marked.
  MarkFrameLoaded(timing, frameId, pageKey);
  CallFrameStoppedRoutine(stopTime, frameKey, pageKey);
}

std::string SessionIdForFrame(std::string_view frameId, int32_t pageKey) {
  Guard guard(gContextLock);
  for (const auto& row : gContextRows) {
    if (row.pageKey == pageKey && KeyFirstPart(row.frameKey) == frameId) {
      return KeySecondPart(row.frameKey);
    }
  }
  return {};
}

void ForgetTarget(const std::string& targetId, int32_t pageKey) {
  // An event without a target id names no target; matched against the empty
  // id it would take the page's own script records with it.
  if (targetId.empty()) return;
  RemoveRows(gOverrideRecords, gOverrideLock, [&](const OverrideRecord& record) {
    return record.pageKey == pageKey && record.kind == kOverrideInitScript &&
           record.text3 == targetId;
  });
  // Read before the context rows that name the session go.
  const std::string sessionId = SessionIdForFrame(targetId, pageKey);
  if (!sessionId.empty()) {
    RemoveRows(gBreakpointRows, gBreakpointLock, [&](const BreakpointRow& row) {
      return row.pageKey == pageKey && row.sessionId == sessionId;
    });
  }
  // The target id is matched as a frame id here, and as the first part of the frame key in the
  // context rows below.
  RemoveRows(gFrameLoadRows, gFrameLoadLock, [&](const FrameLoadRow& row) {
    return row.pageKey == pageKey && row.frameId == targetId;
  });
  RemoveRows(gContextRows, gContextLock, [&](const ContextRow& row) {
    return row.pageKey == pageKey && KeyFirstPart(row.frameKey) == targetId;
  });
}

namespace detail {
// Only later calls to CurrentTiming see the new pair; stops already running keep their copy.
void SetFrameTimingForTesting(std::function<int64_t()> now, std::function<void(int32_t)> sleep) {
  std::lock_guard<std::mutex> lock(gTimingMutex);
  gTiming = FrameTiming{std::move(now), std::move(sleep)};
}
}  // namespace detail

}  // namespace devtools
