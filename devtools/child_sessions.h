// Child sessions that Chrome attaches to a page (frames, workers, other
// targets, in flattened mode): their domains are enabled, the page's stored
// settings are sent to them again, and only then are they let run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devtools/core.h"
#include "devtools/override_kinds.h"

namespace devtools {

// The breakpoint table's replace rule, for the replay here and the page's own
// breakpoints alike: the row takes the place of the first row of the same
// page, session, url, line and column, or is appended.
void StoreBreakpointRow(BreakpointRow row);

// "Target.attachedToTarget". Pages and frames get the domains and every
// stored setting of their page (copies taken at the start); any other target
// is only let run. Returns after the last command was answered or timed out.
void AttachChildSession(const std::string& sessionId, int32_t connectionId, int32_t pageKey,
                        const std::string& targetId, const std::string& targetType);

}  // namespace devtools
