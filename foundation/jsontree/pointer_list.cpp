/*
 * Keeps the pointers in a vector whose size is the capacity. The first `count_` slots are in use
 * and the rest stay null, because Remove, RemoveAt and Clear null each slot they vacate. Append
 * and InsertAt grow the vector before writing whenever it is full.
 */
#include "foundation/jsontree/pointer_list.h"

#include <algorithm>

namespace foundation {

std::unique_ptr<PointerList> PointerList::New(int32_t capacity) {
  // A capacity of 0 is accepted: the first Append then grows it to 2 × 0 + 0 + 1 = 1.
  if (capacity < 0) return nullptr;
  return std::unique_ptr<PointerList>(new PointerList(capacity));
}

int32_t PointerList::Append(JsonNode* item) {
  if (count_ >= Capacity()) Grow(0);
  slots_[static_cast<size_t>(count_)] = item;
  return count_++;
}

void PointerList::Grow(int32_t extra) {
  // Twice the room plus one keeps appends constant on average: 8, 17, 35, 71...
  std::vector<JsonNode*> bigger(static_cast<size_t>(2 * Capacity() + std::max(extra, 0) + 1),
                                nullptr);
  // The new tail past the old size starts out null.
  std::copy(slots_.begin(), slots_.end(), bigger.begin());
  slots_.swap(bigger);
}

bool PointerList::Remove(JsonNode* item) {
  auto end = slots_.begin() + count_;
  auto found = std::find(slots_.begin(), end, item);
  if (found == end) return false;
  // Later items shift one slot toward the front, and the vacated last slot is nulled.
  std::move(found + 1, end, found);
  slots_[static_cast<size_t>(--count_)] = nullptr;
  return true;
}

void PointerList::Replace(JsonNode* from, JsonNode* to) {
  auto end = slots_.begin() + count_;
  auto found = std::find(slots_.begin(), end, from);
  if (found != end) *found = to;
}

int32_t PointerList::InsertAt(int32_t index, JsonNode* item) {
  if (index < 0 || index > count_) return -1;
  if (count_ >= Capacity()) Grow(0);
  auto at = slots_.begin() + index;
  // The ranges overlap as items move one slot back, so this must copy from the end. An index equal
  // to the count moves nothing and acts as an append.
  std::move_backward(at, slots_.begin() + count_, slots_.begin() + count_ + 1);
  *at = item;
  ++count_;
  return index;
}

JsonNode* PointerList::RemoveAt(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  JsonNode* item = slots_[static_cast<size_t>(index)];
  std::move(slots_.begin() + index + 1, slots_.begin() + count_, slots_.begin() + index);
  slots_[static_cast<size_t>(--count_)] = nullptr;
  return item;
}

JsonNode* PointerList::ItemAt(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return slots_[static_cast<size_t>(index)];
}

std::vector<JsonNode*> PointerList::ItemsCopy() const {
  return std::vector<JsonNode*>(slots_.begin(), slots_.begin() + count_);
}

void PointerList::Clear() {
  // The whole vector is nulled and not only the used part; the capacity is kept.
  std::fill(slots_.begin(), slots_.end(), nullptr);
  count_ = 0;
}

}  // namespace foundation
