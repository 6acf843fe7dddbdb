// JsonTree: changing values and containers. Every path is built as needed.
#include "foundation/jsontree/json_tree.h"

#include "foundation/jsontree/json_path.h"
#include "foundation/jsontree/text_forms.h"

namespace foundation {
namespace {

using detail::Wide;

// The length is narrowed to int32_t to match the pointer-and-count form that SetNodeStringSpan
// takes.
bool SetText(JsonNode* node, std::u16string_view text) {
  return SetNodeStringSpan(node, text.data(), static_cast<int32_t>(text.size()));
}

// The array lets go of the item: its link goes at once, then the reference.
void ReleaseItem(JsonNode* item) {
  // Clearing the parent first means a handle that still shares the item no longer sees it as a
  // child of this array.
  item->parent = nullptr;
  ReleaseNode(item);
}

}  // namespace

// Build creates any missing steps of the path, and Sharing returns a handle on that same node, so
// changes made through the handle show up in this tree.
JsonTree JsonTree::GetOrCreate(std::string_view path) {
  return Sharing(Build(Wide(path)));
}
JsonTree JsonTree::GetOrCreateW(std::u16string_view path) {
  return Sharing(Build(Wide(path)));
}

// MakeObject converts the built node to an object, and the result is false when Build or the
// conversion fails.
bool JsonTree::SetObject(std::string_view path) {
  return MakeObject(Build(Wide(path)));
}
bool JsonTree::SetObjectW(std::u16string_view path) {
  return MakeObject(Build(Wide(path)));
}
bool JsonTree::SetArray(std::string_view path) {
  return MakeArray(Build(Wide(path)));
}
bool JsonTree::SetArrayW(std::u16string_view path) {
  return MakeArray(Build(Wide(path)));
}

// Both the path and the text are widened to UTF-16 before the text is stored on the built node.
bool JsonTree::SetString(std::string_view path, std::string_view text) {
  return SetText(Build(Wide(path)), Wide(text));
}
bool JsonTree::SetStringW(std::u16string_view path, std::u16string_view text) {
  return SetText(Build(Wide(path)), Wide(text));
}

bool JsonTree::SetNullW(std::u16string_view path) {
  return SetNodeNull(Build(Wide(path)));
}
bool JsonTree::SetNull(std::string_view path) {
  return SetNodeNull(Build(Wide(path)));
}

bool JsonTree::SetBoolW(std::u16string_view path, bool value) {
  return SetNodeBool(Build(Wide(path)), value);
}
bool JsonTree::SetBool(std::string_view path, bool value) {
  return SetNodeBool(Build(Wide(path)), value);
}

bool JsonTree::SetDoubleW(std::u16string_view path, double value) {
  return SetNodeDouble(Build(Wide(path)), value);
}
bool JsonTree::SetDouble(std::string_view path, double value) {
  return SetNodeDouble(Build(Wide(path)), value);
}

bool JsonTree::SetInt64W(std::u16string_view path, int64_t value) {
  return SetNodeInt64(Build(Wide(path)), value);
}
bool JsonTree::SetInt64(std::string_view path, int64_t value) {
  return SetNodeInt64(Build(Wide(path)), value);
}

// The int32_t value widens to int64_t, so the node is stored as a 64-bit integer, just as SetInt64
// would store it.
bool JsonTree::SetIntW(std::u16string_view path, int32_t value) {
  return SetNodeInt64(Build(Wide(path)), value);
}
bool JsonTree::SetInt(std::string_view path, int32_t value) {
  return SetNodeInt64(Build(Wide(path)), value);
}

// Yields a fresh deep copy of the source root for the caller to own and sets target to the built
// node. It returns nullptr when Build fails or the source has no root, and a path that was built
// stays in place even when the copy is refused.
JsonNode* JsonTree::CopyForStore(std::u16string_view path, const JsonTree& source,
                                 JsonNode** target) {
  // The path is built before the copy is made, so a tree stored into itself
  // carries what the path created, and never itself.
  *target = Build(path);
  if (!*target || !source.root_) return nullptr;
  return DeepCopyNode(source.root_.get());
}

bool JsonTree::SetMemberAt(std::u16string_view path, std::u16string_view name,
                           const JsonTree& source) {
  JsonNode* target = nullptr;
  JsonNode* copy = CopyForStore(path, source, &target);
  if (!copy) return false;
  // On success the object owns the copy. On failure nothing took the copy, so it is released here.
  if (!ObjectSetMember(target, name, copy)) {
    ReleaseNode(copy);
    return false;
  }
  return true;
}
bool JsonTree::SetMember(std::string_view path, std::string_view name, const JsonTree& source) {
  return SetMemberAt(Wide(path), Wide(name), source);
}
bool JsonTree::SetMemberW(std::u16string_view path, std::u16string_view name,
                          const JsonTree& source) {
  return SetMemberAt(Wide(path), Wide(name), source);
}

// This follows the same flow as SetMemberAt, but the copy goes to the end of the array at the
// path.
bool JsonTree::AppendAt(std::u16string_view path, const JsonTree& source) {
  JsonNode* target = nullptr;
  JsonNode* copy = CopyForStore(path, source, &target);
  if (!copy) return false;
  if (!ArrayAppendChild(target, copy)) {
    ReleaseNode(copy);
    return false;
  }
  return true;
}
bool JsonTree::Append(std::string_view path, const JsonTree& source) {
  return AppendAt(Wide(path), source);
}
bool JsonTree::AppendW(std::u16string_view path, const JsonTree& source) {
  return AppendAt(Wide(path), source);
}

bool JsonTree::InsertAtPath(std::u16string_view path, int32_t index, const JsonTree& source) {
  JsonNode* target = nullptr;
  JsonNode* copy = CopyForStore(path, source, &target);
  if (!copy) return false;
  // MakeArray converts the target to an array if needed, and a negative result from InsertAt
  // counts as failure.
  if (!MakeArray(target) || target->items->InsertAt(index, copy) < 0) {
    ReleaseNode(copy);
    return false;
  }
  // The parent is linked only after the insert succeeds, so a failed insert leaves the copy
  // unattached when it is released.
  copy->parent = target;
  return true;
}
bool JsonTree::InsertAt(std::string_view path, int32_t index, const JsonTree& source) {
  return InsertAtPath(Wide(path), index, source);
}
bool JsonTree::InsertAtW(std::u16string_view path, int32_t index, const JsonTree& source) {
  return InsertAtPath(Wide(path), index, source);
}

bool JsonTree::SetAtPath(std::u16string_view path, int32_t index, const JsonTree& source) {
  JsonNode* target = nullptr;
  JsonNode* copy = CopyForStore(path, source, &target);
  if (!copy) return false;
  // A negative index is refused before MakeArray runs, so the target keeps its kind.
  if (index < 0 || !MakeArray(target)) {
    ReleaseNode(copy);
    return false;
  }
  PointerList& items = *target->items;
  // An index inside the list replaces the item in that slot, and the old item is unhooked only
  // after the copy has taken its place.
  if (index < items.Count()) {
    JsonNode* old = items.ItemAt(index);
    items.Replace(old, copy);
    copy->parent = target;
    ReleaseItem(old);  // a handle sharing it keeps it, unattached
    return true;
  }
  // Past the end, null items fill the gap so the copy lands exactly at index. With 2 items and
  // index 5, nulls go to slots 2, 3 and 4, and the copy is then appended at 5.
  while (items.Count() < index) {
    JsonNode* pad = NewNullNode();
    if (!pad || !ArrayAppendChild(target, pad)) {
      ReleaseNode(pad);
      ReleaseNode(copy);
      return false;
    }
  }
  // When the append fails, the comma expression releases the copy and yields false.
  return ArrayAppendChild(target, copy) || (ReleaseNode(copy), false);
}
bool JsonTree::SetAt(std::string_view path, int32_t index, const JsonTree& source) {
  return SetAtPath(Wide(path), index, source);
}
bool JsonTree::SetAtW(std::u16string_view path, int32_t index, const JsonTree& source) {
  return SetAtPath(Wide(path), index, source);
}

bool JsonTree::RemoveMemberAt(std::u16string_view path, std::u16string_view name) {
  // An absent member makes ObjectMember yield null, and the call returns false.
  JsonNode* member = ObjectMember(Build(path), name);
  if (!member) return false;
  DetachFromParent(member);
  return true;
}
bool JsonTree::RemoveMemberW(std::u16string_view path, std::u16string_view name) {
  return RemoveMemberAt(Wide(path), Wide(name));
}
bool JsonTree::RemoveMember(std::string_view path, std::string_view name) {
  return RemoveMemberAt(Wide(path), Wide(name));
}

bool JsonTree::RemoveAtPath(std::u16string_view path, int32_t index) {
  JsonNode* target = Build(path);
  // Removal does not convert the node as the setters do: only a node that is already an array is
  // touched.
  if (!target || target->kind != JsonKind::kArray) return false;
  // RemoveAt hands back the removed item, or null for an index the list does not hold. The array
  // no longer lists the item, but its reference must still be dropped.
  JsonNode* item = target->items->RemoveAt(index);
  if (!item) return false;
  ReleaseItem(item);
  return true;
}
bool JsonTree::RemoveAt(std::string_view path, int32_t index) {
  return RemoveAtPath(Wide(path), index);
}
bool JsonTree::RemoveAtW(std::u16string_view path, int32_t index) {
  return RemoveAtPath(Wide(path), index);
}

void JsonTree::ClearValue(std::string_view path) {
  // EmptyNode acts on the built node, so a path that was missing is first created and then
  // emptied.
  EmptyNode(Build(Wide(path)));
}
void JsonTree::ClearValueW(std::u16string_view path) {
  EmptyNode(Build(Wide(path)));
}

}  // namespace foundation
