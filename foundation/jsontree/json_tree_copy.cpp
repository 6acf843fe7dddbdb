// JsonTree: copies, merging and sorting of whole values.
#include "foundation/jsontree/json_tree.h"

#include "foundation/jsontree/json_parser.h"
#include "foundation/jsontree/json_path.h"
#include "foundation/jsontree/text_forms.h"

namespace foundation {
namespace {

using detail::Wide;

void SortList(PointerList& list, const JsonNodeCompare& compare, int32_t user) {
  // Sorts the whole list in place. The bounds are inclusive, so an empty list passes the range 0
  // to -1.
  QuickSortNodes(list.Items(), compare, user, 0, list.Count() - 1);
}

}  // namespace

JsonTree JsonTree::CloneW(std::u16string_view path) {
  // The returned handle holds its own deep copy, so later changes on either side do not reach the
  // other. The path is built first, so cloning a missing path creates it.
  return Holding(DeepCopyNode(Build(Wide(path))));
}
JsonTree JsonTree::Clone(std::string_view path) {
  return Holding(DeepCopyNode(Build(Wide(path))));
}

bool JsonTree::SortMembersAt(std::u16string_view path, bool descending, bool ignoreCase) {
  // Find is used, not Build, so sorting never creates the path, and a missing or non-object node
  // gives false.
  JsonNode* node = Find(path);
  if (!node || node->kind != JsonKind::kObject) return false;
  SortList(
      node->members->Order(),
      [descending, ignoreCase](const JsonNode* first, const JsonNode* second, int32_t) {
        // Descending order swaps the two keys instead of negating the result, so the same name
        // comparison serves both directions.
        return descending ? CompareMemberNames(second->key, first->key, ignoreCase)
                          : CompareMemberNames(first->key, second->key, ignoreCase);
      },
      0);
  return true;
}
bool JsonTree::SortMembersW(std::u16string_view path, bool descending, bool ignoreCase) {
  return SortMembersAt(Wide(path), descending, ignoreCase);
}
bool JsonTree::SortMembers(std::string_view path, bool descending, bool ignoreCase) {
  return SortMembersAt(Wide(path), descending, ignoreCase);
}

void JsonTree::SortWithAt(std::u16string_view path, const JsonNodeCompare& compare, int32_t user) {
  JsonNode* node = Find(path);
  // Only the order of members or items changes. Other kinds and a null compare leave the node as
  // it is, and user is passed unchanged to every compare call.
  if (!node || !compare) return;
  if (node->kind == JsonKind::kObject) SortList(node->members->Order(), compare, user);
  if (node->kind == JsonKind::kArray) SortList(*node->items, compare, user);
}
void JsonTree::SortWithW(std::u16string_view path, const JsonNodeCompare& compare, int32_t user) {
  SortWithAt(Wide(path), compare, user);
}
void JsonTree::SortWith(std::string_view path, const JsonNodeCompare& compare, int32_t user) {
  SortWithAt(Wide(path), compare, user);
}

bool JsonTree::MergeTextAt(std::u16string_view path, std::u16string_view text, bool decode,
                           bool addMissing) {
  JsonNode* target = Build(path);
  if (!target) return false;
  // The text is parsed into a fresh object node of its own, so a parse failure leaves the target
  // untouched apart from what Build created, and the failed node is released.
  JsonNode* source = NewObjectNode();
  if (!source) return false;
  if (ParseText(source, text, decode, false) != kParseOk) {
    ReleaseNode(source);
    return false;
  }
  // MergeNodes folds the parsed values into the target, and addMissing is passed through
  // unchanged.
  return MergeNodes(target, source, addMissing);
}
bool JsonTree::MergeTextW(std::u16string_view path, std::u16string_view text,
                          bool decodeUnicodeEscapes, bool addMissing) {
  return MergeTextAt(Wide(path), Wide(text), decodeUnicodeEscapes, addMissing);
}
bool JsonTree::MergeText(std::string_view path, std::string_view text, bool decodeUnicodeEscapes,
                         bool addMissing) {
  return MergeTextAt(Wide(path), Wide(text), decodeUnicodeEscapes, addMissing);
}

bool JsonTree::AssignMembers(std::string_view path, const JsonTree& source) {
  JsonNode* target = Build(Wide(path));
  // The source handle keeps its members alive while they are copied, even when
  // a store below lets go of the source inside this tree.
  JsonNode* from = source.root_.get();
  // Both sides must be objects: the source as it already is, and the target after MakeObject
  // converts it.
  if (!target || !from || from->kind != JsonKind::kObject || !MakeObject(target)) return false;
  // Members are stored one at a time, so a failure midway leaves the earlier ones stored.
  for (JsonNode* member : from->members->MembersInOrder()) {
    JsonNode* copy = DeepCopyNode(member);
    if (!copy) return false;
    // The key is copied out before the store, so the name stays valid even if the store lets go of
    // the source member.
    std::u16string key = member->key;
    if (!ObjectSetMember(target, key, copy)) {
      ReleaseNode(copy);
      return false;
    }
  }
  return true;
}

bool JsonTree::AppendAll(std::string_view path, const JsonTree& source) {
  JsonNode* target = Build(Wide(path));
  JsonNode* from = source.root_.get();
  if (!target || !from || from->kind != JsonKind::kArray || !MakeArray(target)) return false;
  // Over a copy of the item list: appending a tree to itself adds each item once.
  for (JsonNode* item : from->items->ItemsCopy()) {
    JsonNode* copy = DeepCopyNode(item);
    // A failed copy or append stops the loop, and the items appended before it stay.
    if (!copy || !ArrayAppendChild(target, copy)) {
      ReleaseNode(copy);
      return false;
    }
  }
  return true;
}

bool JsonTree::InsertMemberAtPath(std::u16string_view path, int32_t position,
                                  std::u16string_view name, const JsonTree& source) {
  JsonNode* target = nullptr;
  JsonNode* copy = CopyForStore(path, source, &target);
  if (!copy) return false;
  if (!MakeObject(target)) {
    ReleaseNode(copy);
    return false;
  }
  JsonMemberMap& members = *target->members;
  // An existing name is replaced in place and keeps its current position, and position is not used
  // in that case.
  if (members.Find(name)) return ObjectSetMember(target, name, copy);  // in place
  // A new member may go anywhere from 0 to Count inclusive. With 3 members, position 3 puts it
  // last and position 4 is refused.
  if (position < 0 || position > members.Count()) {
    ReleaseNode(copy);
    return false;
  }
  copy->parent = target;
  // Insert adds the member to both the map and the order list. Removing it from the order and
  // inserting it again moves it to position, so with order a, b, c and new member d at position 1
  // the result is a, d, b, c.
  members.Insert(name, copy);
  members.Order().Remove(copy);
  members.Order().InsertAt(position, copy);
  return true;
}
bool JsonTree::InsertMemberAtW(std::u16string_view path, int32_t position, std::u16string_view name,
                               const JsonTree& source) {
  return InsertMemberAtPath(Wide(path), position, Wide(name), source);
}
bool JsonTree::InsertMemberAt(std::string_view path, int32_t position, std::string_view name,
                              const JsonTree& source) {
  return InsertMemberAtPath(Wide(path), position, Wide(name), source);
}

}  // namespace foundation
