// The node of the JSON tree: a reference-counted value that is an object, an
// array or a scalar, and the operations that create, convert, fill, read and
// link nodes. All text inside the tree is UTF-16.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/jsontree/counted.h"
#include "foundation/jsontree/member_map.h"
#include "foundation/jsontree/pointer_list.h"

namespace foundation {

enum class JsonKind : int32_t {
  kRaw = -1,
  kNull = 0,
  kDouble = 1,
  kInt64 = 2,
  kBool = 3,
  kString = 4,
  kArray = 5,
  kObject = 6,
};

// Ownership: a new node has count 1, the reference of its creator. A container
// holds exactly one reference to each child; adding a child hands the
// creator's reference over. A child belongs to at most one container, named by
// `parent`; when the container gives it up, `parent` and `key` are cleared.
// Only the count is thread-safe; a tree is used by one thread at a time.
struct JsonNode final : CountedObject {
  int32_t Release() override;  // ReleaseNode
  void Clear() override;       // ClearNodeContents

  double DoubleValue() const;
  int64_t Int64Value() const { return static_cast<int64_t>(payload); }

  uint32_t keyHash = 0;  // HashKey of `key` while the node is a member
  std::u16string key;    // the member name while the node is a member
  uint64_t payload = 0;  // Double bits, Int64 value, or Bool 1/0
  JsonNode* nextInBucket = nullptr;
  JsonKind kind = JsonKind::kNull;
  JsonNode* parent = nullptr;
  std::u16string literal;                  // numbers, Bool, Null and Raw; empty = none
  std::u16string text;                     // String
  std::unique_ptr<JsonMemberMap> members;  // Object
  std::unique_ptr<PointerList> items;      // Array

  JsonNode() = default;

  // Drops one reference held by a container that has already let go of each
  // node (links cleared); nodes whose count reaches zero are taken apart with
  // an explicit work list, so a tree of any depth is freed without recursion.
  static void DropReferences(const std::vector<JsonNode*>& nodes);

 private:
  // Frees a node that no container holds any more, and every child whose
  // count reaches zero with it.
  static void Free(JsonNode* unlinked);
  // Freed only through Release.
  ~JsonNode() override = default;
};

// Node life. Each New... answers a node with count 1, or none without memory.
JsonNode* NewObjectNode();
JsonNode* NewArrayNode();
JsonNode* NewNullNode();
JsonNode* NewBoolNode(bool value);
// An empty literal is formatted from the value ("%.13g" for doubles).
JsonNode* NewDoubleNode(double value, std::u16string_view literal = {});
JsonNode* NewInt64Node(int64_t value, std::u16string_view literal = {});
JsonNode* NewStringNode(std::u16string_view text);
JsonNode* NewStringNodeAnsi(std::string_view cp936Text);
JsonNode* NewStringNodeSpan(const char16_t* start, int32_t count);

// New count, 0 for none (or when the node was freed).
int32_t AddRefNode(JsonNode* node);
int32_t ReleaseNode(JsonNode* node);
// Takes the node out of its container and drops the container's reference.
void DetachFromParent(JsonNode* node);
// Releases what the node holds and leaves it Null without literal.
void ClearNodeContents(JsonNode* node);
// Empties the node but keeps its kind (and its object or array container).
void EmptyNode(JsonNode* node);
// An Object (Array) is left alone; any other node loses its contents first.
bool MakeObject(JsonNode* node);
bool MakeArray(JsonNode* node);

// Setters: each clears the node first and keeps its count, key and parent.
bool SetNodeNull(JsonNode* node);
bool SetNodeBool(JsonNode* node, bool value);
bool SetNodeDouble(JsonNode* node, double value, std::u16string_view literal = {});
bool SetNodeInt64(JsonNode* node, int64_t value, std::u16string_view literal = {});
bool SetNodeStringSpan(JsonNode* node, const char16_t* start, int32_t count);

// -1 for none.
int32_t NodeKind(const JsonNode* node);
// Empty for none and for a node without literal.
std::u16string_view NodeLiteral(const JsonNode* node);
// The text of a String node; empty otherwise.
std::u16string_view NodeString(const JsonNode* node);
// Double: |value| > 1e-7; Int64 and Bool: not zero; anything else false.
bool IsTruthy(const JsonNode* node);
JsonNode* ObjectMember(const JsonNode* node, std::u16string_view key);
// Array: the item; Object: the member at that insertion position.
JsonNode* ChildAt(const JsonNode* node, int32_t index);
// Hands the creator's reference of `child` to the object (made an Object when
// it is not one); a member with that key is replaced in place and released.
bool ObjectSetMember(JsonNode* object, std::u16string_view key, JsonNode* child);
bool ArrayAppendChild(JsonNode* array, JsonNode* child);
// Number of members or items; 0 for other kinds.
int32_t ChildCount(const JsonNode* node);

}  // namespace foundation
