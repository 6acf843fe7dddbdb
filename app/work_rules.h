// The small rules of the per-author work and the work loop: how long a video
// is watched, which comment tail a draw picks, and which author addresses
// the loop opens.
#pragma once

#include <cstdint>
#include <string_view>

namespace app {

// Videos shorter than this are skipped.
inline constexpr int64_t kShortestVideoMs = 1000;
inline constexpr int32_t kShortestWatchMs = 6000;
inline constexpr int32_t kLongestWatchMs = 60000;

// A captured duration text as milliseconds: its leading whole number, 0 for
// text that is no number.
int64_t DurationOfText(std::string_view text);

// The watch time of a video: its duration less 5 s, held within 6 s to 60 s;
// -1 for a video too short to watch.
int32_t WatchTimeMs(int64_t durationMs);

// The tail field that a draw r (1 to 100) picks: above 80 tail 1 (20 %),
// then one tail for each further ten down to tail 9 for 1 to 10.
std::string_view TailFieldOfDraw(int32_t r);

// An alliance row's address is opened only when it is an http or https
// address; anything else could make the browser open a local file or run a
// script in the controlled tab.
bool IsOpenableAuthorUrl(std::string_view url);

}  // namespace app
