/*
 * Creates, links, unlinks, converts and frees JSON tree nodes. Objects keep their children in a
 * JsonMemberMap and arrays in a PointerList. A child is unlinked (parent, key, hash and bucket
 * link cleared) whenever its container gives it up. Release unlinks a node whose count reaches
 * zero and then takes its subtree apart with a work list, freeing each child for which the
 * container's reference was the last one. Every setter first runs ClearNodeContents and only then
 * writes kind, payload and literal, so turning a container into a scalar releases its children.
 */
#include "foundation/jsontree/json_node.h"

#include <bit>
#include <cmath>
#include <new>

#include "foundation/jsontree/number_text.h"
#include "platform/codepage.h"

namespace foundation {
namespace {

JsonNode* NewNode(JsonKind kind) {
  // With nothrow new, every New function answers null instead of throwing when memory runs out.
  JsonNode* node = new (std::nothrow) JsonNode();
  if (node) node->kind = kind;
  return node;
}

void ForgetParent(JsonNode* child) {
  // keyHash and nextInBucket are map bookkeeping; they are reset with parent and key so that no
  // stale membership remains.
  child->parent = nullptr;
  child->key.clear();
  child->keyHash = 0;
  child->nextInBucket = nullptr;
}

// Takes the children out of the node's containers, which are freed; each child
// loses its link to the node but keeps the reference the container held.
std::vector<JsonNode*> TakeChildren(JsonNode* node) {
  std::vector<JsonNode*> children;
  if (node->members) {
    children = node->members->MembersInOrder();
    node->members.reset();  // clears the members' keys and parent links
  }
  if (node->items) {
    children = node->items->ItemsCopy();
    node->items.reset();
  }
  // Array items still carry their links at this point, so every taken child is unlinked here.
  for (JsonNode* child : children) ForgetParent(child);
  return children;
}

// Removes the node from its container without touching its count.
void LeaveParent(JsonNode* node) {
  JsonNode* parent = node->parent;
  if (!parent) return;
  if (parent->members) parent->members->Remove(node);
  if (parent->items) parent->items->Remove(node);
  ForgetParent(node);
}

}  // namespace

double JsonNode::DoubleValue() const {
  return std::bit_cast<double>(payload);
}

int32_t JsonNode::Release() {
  // A count above zero means other holders remain, and the node is left untouched.
  int32_t count = DropReference();
  if (count != 0) return count;
  // Unlinking first keeps the container from holding a pointer to the node about to be deleted.
  LeaveParent(this);
  Free(this);
  return 0;
}

void JsonNode::Free(JsonNode* unlinked) {
  std::vector<JsonNode*> dying{unlinked};
  while (!dying.empty()) {
    JsonNode* node = dying.back();
    dying.pop_back();
    for (JsonNode* child : TakeChildren(node)) {
      // A child still referenced elsewhere survives, unlinked; only children whose last reference
      // was the container's are queued.
      if (child->DropReference() == 0) dying.push_back(child);
    }
    // Deleted only after its children are taken out, so the destructor never frees a subtree
    // recursively.
    delete node;
  }
}

void JsonNode::DropReferences(const std::vector<JsonNode*>& nodes) {
  for (JsonNode* node : nodes) {
    if (node->DropReference() == 0) Free(node);
  }
}

void JsonNode::Clear() {
  ClearNodeContents(this);
}

JsonNode* NewObjectNode() {
  JsonNode* node = NewNode(JsonKind::kObject);
  if (node) node->members = JsonMemberMap::New();
  return node;
}

JsonNode* NewArrayNode() {
  JsonNode* node = NewNode(JsonKind::kArray);
  if (node) node->items = PointerList::New();
  return node;
}

JsonNode* NewNullNode() {
  JsonNode* node = NewNode(JsonKind::kNull);
  // A Null node made here carries the literal "null", unlike one left by ClearNodeContents.
  if (node) node->literal = u"null";
  return node;
}

JsonNode* NewBoolNode(bool value) {
  JsonNode* node = NewNode(JsonKind::kBool);
  if (node) SetNodeBool(node, value);
  return node;
}

JsonNode* NewDoubleNode(double value, std::u16string_view literal) {
  JsonNode* node = NewNode(JsonKind::kDouble);
  if (node) SetNodeDouble(node, value, literal);
  return node;
}

JsonNode* NewInt64Node(int64_t value, std::u16string_view literal) {
  JsonNode* node = NewNode(JsonKind::kInt64);
  if (node) SetNodeInt64(node, value, literal);
  return node;
}

JsonNode* NewStringNode(std::u16string_view text) {
  JsonNode* node = NewNode(JsonKind::kString);
  if (node) node->text.assign(text);
  return node;
}

JsonNode* NewStringNodeAnsi(std::string_view cp936Text) {
  // Text in code page 936 is widened to UTF-16 before it is stored.
  return NewStringNode(platform::ToWide(cp936Text, platform::kCodePageGbk));
}

JsonNode* NewStringNodeSpan(const char16_t* start, int32_t count) {
  // A null start or a negative count gives the empty string; otherwise exactly count units are
  // taken, NULs included.
  if (!start || count < 0) count = 0;
  return NewStringNode(std::u16string_view(start ? start : u"", static_cast<size_t>(count)));
}

int32_t AddRefNode(JsonNode* node) {
  return node ? node->AddRef() : 0;
}

int32_t ReleaseNode(JsonNode* node) {
  return node ? node->Release() : 0;
}

void DetachFromParent(JsonNode* node) {
  if (!node || !node->parent) return;
  // LeaveParent leaves the count alone, so the container's reference is dropped here, and the node
  // is freed if that was the last one.
  LeaveParent(node);
  node->Release();
}

void ClearNodeContents(JsonNode* node) {
  if (!node) return;
  // Children are unlinked first, and their references are dropped only after the node itself has
  // been reset.
  std::vector<JsonNode*> children = TakeChildren(node);
  node->text.clear();
  // shrink_to_fit also returns the text's memory, not just its length.
  node->text.shrink_to_fit();
  node->literal.clear();
  node->payload = 0;
  // The result is Null with an empty literal; SetNodeNull adds the "null" literal afterwards.
  node->kind = JsonKind::kNull;
  JsonNode::DropReferences(children);
}

void EmptyNode(JsonNode* node) {
  if (!node) return;
  // Unlike ClearNodeContents, this keeps the kind and the container objects. A scalar gets payload
  // 0 and an empty text and literal, so a Bool reads false and a Double reads 0.0 with no literal.
  std::vector<JsonNode*> children;
  if (node->members) {
    children = node->members->MembersInOrder();
    node->members->Clear();  // clears the members' keys and parent links
  } else if (node->items) {
    children = node->items->ItemsCopy();
    node->items->Clear();
    // Items are unlinked here, as the map does for members above.
    for (JsonNode* child : children) ForgetParent(child);
  } else {
    node->payload = 0;
  }
  node->text.clear();
  node->literal.clear();
  JsonNode::DropReferences(children);
}

bool MakeObject(JsonNode* node) {
  if (!node) return false;
  // Any kind other than Object loses its contents, children included, before the map is made.
  if (node->kind == JsonKind::kObject) return true;
  ClearNodeContents(node);
  node->members = JsonMemberMap::New();
  // Without memory the node is left as a Null with no contents.
  if (!node->members) return false;
  node->kind = JsonKind::kObject;
  return true;
}

bool MakeArray(JsonNode* node) {
  if (!node) return false;
  if (node->kind == JsonKind::kArray) return true;
  ClearNodeContents(node);
  node->items = PointerList::New();
  if (!node->items) return false;
  node->kind = JsonKind::kArray;
  return true;
}

bool SetNodeNull(JsonNode* node) {
  if (!node) return false;
  ClearNodeContents(node);
  node->literal = u"null";
  return true;
}

bool SetNodeBool(JsonNode* node, bool value) {
  if (!node) return false;
  ClearNodeContents(node);
  node->kind = JsonKind::kBool;
  // The Bool payload is exactly 1 or 0, which IsTruthy and the deep copy read.
  node->payload = value ? 1 : 0;
  node->literal = value ? u"true" : u"false";
  return true;
}

bool SetNodeDouble(JsonNode* node, double value, std::u16string_view literal) {
  if (!node) return false;
  ClearNodeContents(node);
  node->kind = JsonKind::kDouble;
  node->payload = std::bit_cast<uint64_t>(value);
  // A given literal is kept as written (a parsed 1.50 stays 1.50); an empty one is formatted from
  // the value.
  node->literal = literal.empty() ? FormatDouble(value) : std::u16string(literal);
  return true;
}

bool SetNodeInt64(JsonNode* node, int64_t value, std::u16string_view literal) {
  if (!node) return false;
  ClearNodeContents(node);
  node->kind = JsonKind::kInt64;
  node->payload = static_cast<uint64_t>(value);
  node->literal = literal.empty() ? FormatInt64(value) : std::u16string(literal);
  return true;
}

bool SetNodeStringSpan(JsonNode* node, const char16_t* start, int32_t count) {
  if (!node) return false;
  ClearNodeContents(node);
  node->kind = JsonKind::kString;
  // A null start or a count <= 0 leaves the text empty.
  if (start && count > 0) node->text.assign(start, static_cast<size_t>(count));
  return true;
}

int32_t NodeKind(const JsonNode* node) {
  // The JsonKind value as an int; a Raw node also answers -1, the value of kRaw.
  return node ? static_cast<int32_t>(node->kind) : -1;
}

std::u16string_view NodeLiteral(const JsonNode* node) {
  // The view points into the node and holds only until the node changes or is freed.
  return node ? std::u16string_view(node->literal) : std::u16string_view();
}

std::u16string_view NodeString(const JsonNode* node) {
  return node && node->kind == JsonKind::kString ? std::u16string_view(node->text)
                                                 : std::u16string_view();
}

bool IsTruthy(const JsonNode* node) {
  if (!node) return false;
  switch (node->kind) {
    case JsonKind::kDouble:
      // Tiny doubles count as false: 5e-8 is false and 2e-7 is true. Strings, containers, Null and
      // Raw are never truthy.
      return std::fabs(node->DoubleValue()) > 1e-7;
    case JsonKind::kInt64:
    case JsonKind::kBool:
      return node->payload != 0;
    default:
      return false;
  }
}

JsonNode* ObjectMember(const JsonNode* node, std::u16string_view key) {
  if (!node || node->kind != JsonKind::kObject) return nullptr;
  return node->members->Find(key);
}

JsonNode* ChildAt(const JsonNode* node, int32_t index) {
  if (!node) return nullptr;
  if (node->kind == JsonKind::kArray) return node->items->ItemAt(index);
  if (node->kind == JsonKind::kObject) return node->members->MemberAt(index);
  return nullptr;
}

bool ObjectSetMember(JsonNode* object, std::u16string_view key, JsonNode* child) {
  if (!object || !child) return false;
  // A target that is not an object is converted first and loses its contents.
  if (!MakeObject(object)) return false;
  JsonNode* current = object->members->Find(key);
  if (current == child) {
    // Already stored there: the container keeps the one reference it holds.
    child->Release();
    return true;
  }
  child->parent = object;
  object->members->Insert(key, child);
  // The replaced member is released only after the map stops reaching it, and it is freed if
  // nothing else holds it.
  if (current) current->Release();  // the map has already let go of it
  return true;
}

bool ArrayAppendChild(JsonNode* array, JsonNode* child) {
  if (!array || !child) return false;
  if (!MakeArray(array)) return false;
  child->parent = array;
  // A negative answer from Append counts as failure.
  return array->items->Append(child) >= 0;
}

int32_t ChildCount(const JsonNode* node) {
  if (!node) return 0;
  if (node->kind == JsonKind::kObject) return node->members->Count();
  if (node->kind == JsonKind::kArray) return node->items->Count();
  return 0;
}

}  // namespace foundation
