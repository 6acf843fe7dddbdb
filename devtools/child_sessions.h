// Child sessions that Chrome attaches to a page (frames, workers, other
// targets, in flattened mode): their domains are enabled, the page's stored
// settings are sent to them again, and only then are they let run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devtools/core.h"
#include "devtools/override_kinds.h"

namespace devtools {

// "Target.attachedToTarget". Pages and frames get the domains and every
// stored setting of their page (copies taken at the start); any other target
// is only let run. Returns after the last command was answered or timed out.
void AttachChildSession(const std::string& sessionId, int32_t connectionId, int32_t pageKey,
                        const std::string& targetId, const std::string& targetType);

// Sends the page's interception patterns (records of kind 2, in list order)
// to a child session and waits for the answer.
using InterceptionPatternReplay =
    std::function<void(const std::vector<OverrideRecord>& patterns, const std::string& sessionId,
                       int32_t connectionId, int32_t pageKey)>;
// The interception code installs the sender that matches how it intercepts;
// an empty one restores ReplayInterceptionPatterns.
void SetInterceptionPatternReplay(InterceptionPatternReplay replay);
// The default sender: one "Network.setRequestInterception" with all patterns.
void ReplayInterceptionPatterns(const std::vector<OverrideRecord>& patterns,
                                const std::string& sessionId, int32_t connectionId,
                                int32_t pageKey);

}  // namespace devtools
