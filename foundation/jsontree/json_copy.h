// Whole-value algorithms of the JSON tree: deep copy, merge and sort.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "foundation/jsontree/json_node.h"

namespace foundation {

// Negative when the first belongs before the second, 0 when equal, positive
// when after. The nodes are valid only during the call.
using JsonNodeCompare =
    std::function<int32_t(const JsonNode* first, const JsonNode* second, int32_t user)>;

// A new value that belongs to no container. Numbers get their literal
// formatted anew from the value (a parsed 1.50 copies as 1.5). A child that
// cannot be copied is left out. Works without recursion.
JsonNode* DeepCopyNode(const JsonNode* source);

// Merges `source` into `target` and takes it over (it ends up stored or
// released). Two objects merge member by member (members missing in the target
// are added only with `addMissing`); otherwise the source replaces the target
// in its object under the same key and position, and a target that is no
// object member is left alone (false). Works without recursion.
bool MergeNodes(JsonNode* target, JsonNode* source, bool addMissing);

// Quicksort with a median of three, not stable. It recurses into the smaller
// side and loops on the larger one, so its stack stays shallow. A range whose
// entries all compare equal to the pivot is left as it is at once (the full
// sort would not move them either, given a consistent comparator).
void QuickSortNodes(JsonNode** entries, const JsonNodeCompare& compare, int32_t user, int32_t low,
                    int32_t high);

// Member names as the user sees them sorted, the same in every locale:
// compared case-folded first, then lower case before upper case, so b, a, M
// sort as a, b, M. With `ignoreCase` names differing only in case are equal.
int32_t CompareMemberNames(std::u16string_view first, std::u16string_view second, bool ignoreCase);

}  // namespace foundation
