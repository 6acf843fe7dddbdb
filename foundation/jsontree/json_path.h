// Paths into the JSON tree: keys separated by dots, indexes in square brackets
// ("messages[0].role", "[2].name", "a[0][1]"); a backslash before ".", "[",
// "]" or "\" makes that character part of a key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/jsontree/json_node.h"

namespace foundation {

struct PathSegment {
  static constexpr uint32_t kKey = 1;
  static constexpr uint32_t kIndex = 2;

  uint32_t flags = kKey;
  std::u16string key;  // for a key segment
  int32_t index = 0;   // for an index segment; -1 for empty brackets
};

// The segments in path order; none for a path without any. Empty keys (two
// dots in a row, a leading or trailing dot) are dropped. Inside brackets every
// unit up to "]" is index text, read as a signed decimal up to its first other
// unit ([x] is 0). A "]" outside brackets is an ordinary key unit, and the text
// of a bracket left open at the end becomes a key.
std::vector<PathSegment> SplitPath(std::u16string_view path);

// The node the path names from `start`, or none when a segment does not
// resolve; creates nothing. A path without segments names `start`.
JsonNode* ResolvePath(JsonNode* start, std::u16string_view path);
// The same, creating missing members and items as Null nodes and turning nodes
// on the way into objects or arrays; a negative index appends. None only for no
// start node or no memory. Changes made before a failure stay.
JsonNode* ResolvePathCreating(JsonNode* start, std::u16string_view path);

// The member with that key, added as Null when missing; the node is made an
// Object first.
JsonNode* GetOrAddMember(JsonNode* node, std::u16string_view key);
// The item at that index after filling the array up with Null items; the node
// is made an Array first.
JsonNode* GetOrAddItem(JsonNode* node, int32_t index);

}  // namespace foundation
