// Reading frame lists out of DevTools answers: the walk over a
// "Page.getFrameTree" or "Page.getResourceTree" answer, the iframe targets of
// "/json/list", parent linking and the frame matches of the waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "page/session_types.h"

namespace foundation {
class JsonDocument;
}

namespace page {

// The frame id of a frame key: the text before the first separator.
std::string FrameIdOfKey(std::string_view frameKey);

// The session through which the page's context rows reach the frame of
// `frameKey` (only its frame id counts); empty when none does. Both
// controllers use it; an iframe target's entry asks by its target id.
std::string SessionIdOfFrameKey(std::string_view frameKey, int32_t pageKey);
std::string SessionIdOfFrame(const FrameRecord& iframeTarget, int32_t pageKey);

// Whether an answer carries a frame tree; an error answer does not.
bool HasFrameTree(const foundation::JsonDocument& answer);

// Visits the frames of the answer's tree, each after all of its descendants,
// siblings in order, the top frame last. `visit` gets the JSON pointer of the
// node (its "frame" and "resources" are below it). The walk consumes the
// answer: visited children are erased from it, and so are nodes without a
// "frame", unvisited.
void WalkFrameTree(foundation::JsonDocument& answer,
                   const std::function<void(const std::string& node)>& visit);

// A record of the frame at `node` whose key and parentId carry `sessionId`.
FrameRecord FrameAt(const foundation::JsonDocument& answer, const std::string& node,
                    std::string_view sessionId);

// The iframe targets of a "/json/list" answer that descend from the page
// target `pageTargetId`: its direct children in list order, then deeper ones,
// each after its parent.
std::vector<FrameRecord> IframeTargetsOf(const foundation::JsonDocument& targetList,
                                         std::string_view pageTargetId);

// Points each parentId at the whole key of the first record of its frame id;
// a parent not in the list keeps its text.
void LinkFrameParents(std::vector<FrameRecord>& frames);

// A frame matches when its url contains `urlPart` and its name `namePart`,
// an empty part not asked (both empty: nothing matches).
bool FrameMatches(const FrameRecord& frame, std::string_view urlPart, std::string_view namePart);

}  // namespace page
