// The growable list of node pointers behind an array's items and an object's
// insertion order. It holds pointers only; references are the owner's business.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace foundation {

struct JsonNode;

class PointerList {
 public:
  static constexpr int32_t kDefaultCapacity = 8;

  // None for a capacity below 0.
  static std::unique_ptr<PointerList> New(int32_t capacity = kDefaultCapacity);

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return static_cast<int32_t>(slots_.size()); }

  // Index of the new item.
  int32_t Append(JsonNode* item);
  // Room for 2 x capacity + extra + 1 items.
  void Grow(int32_t extra);
  // Removes the first slot holding the item; later items move to the front.
  bool Remove(JsonNode* item);
  // The first slot holding `from` gets `to`; nothing when `from` is absent.
  void Replace(JsonNode* from, JsonNode* to);
  // Puts the item at index 0..count, later items moving back; -1 for any other index.
  int32_t InsertAt(int32_t index, JsonNode* item);
  // Takes the item at index 0..count-1 out; none for any other index.
  JsonNode* RemoveAt(int32_t index);
  // None for an index below 0 or not below the count.
  JsonNode* ItemAt(int32_t index) const;
  std::vector<JsonNode*> ItemsCopy() const;
  // Forgets every item; nothing is released.
  void Clear();

  // The items in use, for sorting in place.
  JsonNode** Items() { return slots_.data(); }

 private:
  explicit PointerList(int32_t capacity) : slots_(static_cast<size_t>(capacity), nullptr) {}

  std::vector<JsonNode*> slots_;  // capacity slots, unused ones zero
  int32_t count_ = 0;
};

}  // namespace foundation
