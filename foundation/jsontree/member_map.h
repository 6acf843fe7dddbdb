// The members of an object: a chained hash map from key to member node, with a
// separate list that keeps the members in the order their keys first arrived.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/jsontree/pointer_list.h"

namespace foundation {

struct JsonNode;

// 31-based hash over the key's UTF-16LE bytes, taken from the last byte to the
// first; "a" hashes to 97.
uint32_t HashKey(std::u16string_view key);

// The map stores each member's key and hash in the member node itself and
// holds no references. A member that leaves the map (removed, replaced,
// cleared, or the map freed) loses its key and its parent link at once, so it
// never points back into a container that no longer holds it.
class JsonMemberMap {
 public:
  static constexpr int32_t kDefaultBuckets = 11;
  static constexpr float kDefaultLoadFactor = 0.75f;

  // None for a bucket count below 1 or a load factor not above 1e-7.
  static std::unique_ptr<JsonMemberMap> New(int32_t bucketCount = kDefaultBuckets,
                                            float loadFactor = kDefaultLoadFactor);
  ~JsonMemberMap();
  JsonMemberMap(const JsonMemberMap&) = delete;
  JsonMemberMap& operator=(const JsonMemberMap&) = delete;

  JsonNode* Find(std::u16string_view key) const;
  // 1 when a member with that key was replaced (it is not released here), 0
  // when the node was added at the end of the insertion order.
  int32_t Insert(std::u16string_view key, JsonNode* node);
  void Rehash();
  bool Remove(JsonNode* node);
  // Forgets every member; nothing is released.
  void Clear();

  JsonNode* MemberAt(int32_t position) const { return order_->ItemAt(position); }
  std::vector<JsonNode*> MembersInOrder() const { return order_->ItemsCopy(); }
  std::vector<std::u16string> KeysInOrder() const;

  int32_t Count() const { return count_; }
  int32_t BucketCount() const { return static_cast<int32_t>(buckets_.size()); }
  int32_t Threshold() const { return threshold_; }
  PointerList& Order() { return *order_; }
  const PointerList& Order() const { return *order_; }

 private:
  JsonMemberMap(int32_t bucketCount, float loadFactor, std::unique_ptr<PointerList> order);
  size_t BucketOf(uint32_t hash) const { return (hash & 0x7FFFFFFFu) % buckets_.size(); }
  void ForgetAll();

  std::vector<JsonNode*> buckets_;  // chain heads, linked through the nodes
  int32_t count_ = 0;
  int32_t threshold_ = 0;
  float loadFactor_;
  std::unique_ptr<PointerList> order_;
};

}  // namespace foundation
