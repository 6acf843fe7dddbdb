// What the core knows of each page's execution contexts, frame loading and
// frame stops, written from the events that only the core sees, and the
// readers of the composite keys those rows use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace devtools {

// A frame-stop row older than this goes at the next stop of any frame.
inline constexpr int64_t kFrameStopMaxAgeMs = 180000;
// How long a stop waits for its frame's start to be recorded.
inline constexpr int kFrameStartWaitAttempts = 60;
inline constexpr int32_t kFrameStartWaitStepMs = 50;

// The two parts joined by the key separator.
std::string JoinKey(std::string_view first, std::string_view second);
// Parts of a text split at every key separator; a text without one is its own
// first part. Empty when there is no such part.
std::string KeyFirstPart(std::string_view text);
std::string KeySecondPart(std::string_view text);

// "Runtime.executionContextCreated": the page keeps one row per frame id,
// whatever the session, so the newest context replaces an older one.
void RecordContextCreated(int64_t contextId, const std::string& frameId,
                          const std::string& sessionId, int32_t pageKey);
// "Page.frameStartedLoading".
void RecordFrameStartedLoading(const std::string& frameId, int32_t pageKey);
// "Page.frameStoppedLoading": logs the stop, marks the frame loaded (waiting
// a while for its start, which may still be on another pool thread) and calls
// the page's frame-stopped routine.
void RecordFrameStoppedLoading(const std::string& frameId, const std::string& sessionId,
                               int32_t pageKey);
// "Target.targetDestroyed": drops the target's script instances, the
// breakpoints of its session, its load row and its context row.
void ForgetTarget(const std::string& targetId, int32_t pageKey);

// The session part of the frame key of the page's first context row for the
// frame; empty when there is none.
std::string SessionIdForFrame(std::string_view frameId, int32_t pageKey);

namespace detail {
// Tests replace the clock and the sleep of the frame-stop handling; empty
// functions restore the monotonic clock and a plain sleep.
void SetFrameTimingForTesting(std::function<int64_t()> now, std::function<void(int32_t)> sleep);
}  // namespace detail

}  // namespace devtools
