/*
 * Splits a path text into key and index segments and walks them from a start node, either
 * read-only or building what is missing. SplitPath makes one pass with two buffers: key units
 * collect until a dot or "[", bracket units until "]". ResolvePathCreating sends key segments to
 * GetOrAddMember and index segments to GetOrAddItem, which turn the node into an object or array
 * and add Null children.
 */
#include "foundation/jsontree/json_path.h"

#include "foundation/jsontree/number_text.h"

namespace foundation {
namespace {

bool IsEscapable(char16_t unit) {
  return unit == u'.' || unit == u'[' || unit == u']' || unit == u'\\';
}

// The key is moved into the segment and then cleared so the next key starts empty; an empty key
// adds nothing, which drops the gap in "a..b".
void AddKey(std::vector<PathSegment>& segments, std::u16string& key) {
  if (key.empty()) return;
  segments.push_back({PathSegment::kKey, std::move(key), 0});
  key.clear();
}

void AddIndex(std::vector<PathSegment>& segments, std::u16string_view text) {
  // Empty brackets give -1, which ResolvePathCreating turns into an append.
  int32_t index = text.empty() ? -1 : ReadInt32(text);
  segments.push_back({PathSegment::kIndex, {}, index});
}

}  // namespace

std::vector<PathSegment> SplitPath(std::u16string_view path) {
  path = path.substr(0, path.find(u'\0'));
  std::vector<PathSegment> segments;
  std::u16string key;
  std::u16string bracket;
  bool inBracket = false;
  for (size_t i = 0; i < path.size(); ++i) {
    char16_t unit = path[i];
    if (unit == u'\\' && i + 1 < path.size() && IsEscapable(path[i + 1])) {
      (inBracket ? bracket : key).push_back(path[++i]);
      continue;
    }
    if (inBracket) {
      if (unit == u']') {
        AddIndex(segments, bracket);
        inBracket = false;
      } else {
        bracket.push_back(unit);
      }
      continue;
    }
    if (unit == u'.') {
      AddKey(segments, key);
    } else if (unit == u'[') {
      AddKey(segments, key);
      bracket.clear();
      inBracket = true;
    } else {
      key.push_back(unit);
    }
  }
  // For "a[3" the key "a" was added at the bracket, so "3" becomes a key of its own.
  if (inBracket) key += bracket;
  AddKey(segments, key);
  return segments;
}

JsonNode* ResolvePath(JsonNode* start, std::u16string_view path) {
  JsonNode* node = start;
  for (const PathSegment& segment : SplitPath(path)) {
    if (!node) break;
    node = segment.flags == PathSegment::kKey ? ObjectMember(node, segment.key)
                                              : ChildAt(node, segment.index);
  }
  return node;
}

JsonNode* ResolvePathCreating(JsonNode* start, std::u16string_view path) {
  JsonNode* node = start;
  for (const PathSegment& segment : SplitPath(path)) {
    if (!node) break;
    if (segment.flags == PathSegment::kKey) {
      node = GetOrAddMember(node, segment.key);
      continue;
    }
    // The node must be an array before its item count is read; "[]" on an array of 2 items asks
    // for index 2, which appends one Null item.
    if (!MakeArray(node)) return nullptr;
    node = GetOrAddItem(node, segment.index < 0 ? node->items->Count() : segment.index);
  }
  return node;
}

JsonNode* GetOrAddMember(JsonNode* node, std::u16string_view key) {
  if (!node || !MakeObject(node)) return nullptr;
  if (JsonNode* member = node->members->Find(key)) return member;
  JsonNode* member = NewNullNode();
  if (!member) return nullptr;
  if (!ObjectSetMember(node, key, member)) {
    // The new node was never stored in the object, so its reference is released here.
    ReleaseNode(member);
    return nullptr;
  }
  return member;
}

JsonNode* GetOrAddItem(JsonNode* node, int32_t index) {
  if (!node || index < 0 || !MakeArray(node)) return nullptr;
  // Pads with Null items: index 3 on a one-item array appends three; items added before a failure
  // stay.
  while (node->items->Count() <= index) {
    JsonNode* item = NewNullNode();
    if (!item) return nullptr;
    if (!ArrayAppendChild(node, item)) {
      ReleaseNode(item);
      return nullptr;
    }
  }
  return node->items->ItemAt(index);
}

}  // namespace foundation
