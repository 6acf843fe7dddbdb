/*
 * Implements the object member map. Each member node carries its own key, hash and next-in-chain
 * link, so `buckets_` holds only the chain heads, while `order_` records the order in which keys
 * first arrived. Insert either gives an equal key's chain slot and order position to the new node,
 * or pushes the node onto the front of a bucket chain and appends it to the order, growing the
 * table first when the count has reached the threshold. Remove, Clear and destruction all end in
 * ForgetLink.
 */
#include "foundation/jsontree/member_map.h"

#include "foundation/jsontree/json_node.h"

namespace foundation {
namespace {

// Clears what the map wrote into the node, and also its parent link; the node itself is not freed.
void ForgetLink(JsonNode* node) {
  node->key.clear();
  node->keyHash = 0;
  node->nextInBucket = nullptr;
  node->parent = nullptr;
}

}  // namespace

uint32_t HashKey(std::u16string_view key) {
  uint32_t hash = 0;
  // Units run from last to first, high byte before low byte: "ab" gives 98, then 98 × 31 + 0 =
  // 3038, then 3038 × 31 + 97 = 94275.
  for (size_t i = key.size(); i-- > 0;) {
    hash = hash * 31u + static_cast<uint32_t>(key[i] >> 8);
    hash = hash * 31u + static_cast<uint32_t>(key[i] & 0xFF);
  }
  return hash;
}

std::unique_ptr<JsonMemberMap> JsonMemberMap::New(int32_t bucketCount, float loadFactor) {
  // The negated test also turns away a NaN load factor.
  if (bucketCount < 1 || !(loadFactor > 1e-7f)) return nullptr;
  auto order = PointerList::New();
  return std::unique_ptr<JsonMemberMap>(
      new JsonMemberMap(bucketCount, loadFactor, std::move(order)));
}

// The threshold is truncated: the defaults give 11 × 0.75 = 8.25, so 8.
JsonMemberMap::JsonMemberMap(int32_t bucketCount, float loadFactor,
                             std::unique_ptr<PointerList> order)
    : buckets_(static_cast<size_t>(bucketCount), nullptr),
      threshold_(static_cast<int32_t>(static_cast<float>(bucketCount) * loadFactor)),
      loadFactor_(loadFactor),
      order_(std::move(order)) {}

JsonMemberMap::~JsonMemberMap() {
  ForgetAll();
}

JsonNode* JsonMemberMap::Find(std::u16string_view key) const {
  uint32_t hash = HashKey(key);
  for (JsonNode* node = buckets_[BucketOf(hash)]; node; node = node->nextInBucket) {
    // The cached hash is compared first, so most non-matching members cost no string comparison.
    if (node->keyHash == hash && node->key == key) return node;
  }
  return nullptr;
}

int32_t JsonMemberMap::Insert(std::u16string_view key, JsonNode* node) {
  uint32_t hash = HashKey(key);
  JsonNode* previous = nullptr;
  for (JsonNode* member = buckets_[BucketOf(hash)]; member; member = member->nextInBucket) {
    if (member->keyHash == hash && member->key == key) {
      // The new node takes the old one's place in its chain and in the order.
      node->nextInBucket = member->nextInBucket;
      (previous ? previous->nextInBucket : buckets_[BucketOf(hash)]) = node;
      node->keyHash = hash;
      // The count stays the same: the old node leaves and the new one takes its key text, and the
      // old node is then cleared.
      node->key = std::move(member->key);
      order_->Replace(member, node);
      ForgetLink(member);
      return 1;
    }
    previous = member;
  }
  // Only a new key can grow the table. With the defaults, the ninth distinct key (count 8) leads
  // to 23 buckets and a threshold of 17.
  if (count_ >= threshold_) Rehash();
  // The bucket is taken only now, because Rehash changes the bucket count.
  size_t bucket = BucketOf(hash);
  node->keyHash = hash;
  node->key.assign(key);
  node->nextInBucket = buckets_[bucket];
  buckets_[bucket] = node;
  order_->Append(node);
  ++count_;
  return 0;
}

void JsonMemberMap::Rehash() {
  // 11, 23, 47, 95...: twice the buckets plus one.
  std::vector<JsonNode*> fresh(buckets_.size() * 2 + 1, nullptr);
  threshold_ = static_cast<int32_t>(static_cast<float>(fresh.size()) * loadFactor_);
  for (JsonNode* head : buckets_) {
    while (head) {
      JsonNode* next = head->nextInBucket;
      // This is BucketOf's formula against the new size; BucketOf itself would still use the old
      // `buckets_`.
      size_t bucket = (head->keyHash & 0x7FFFFFFFu) % fresh.size();
      head->nextInBucket = fresh[bucket];
      fresh[bucket] = head;
      head = next;
    }
  }
  buckets_.swap(fresh);
}

bool JsonMemberMap::Remove(JsonNode* node) {
  if (!node) return false;
  // Following a pointer to each link handles the chain head and inner nodes alike; a node that is
  // absent from its hash's chain gives false and is left untouched.
  JsonNode** link = &buckets_[BucketOf(node->keyHash)];
  while (*link && *link != node) link = &(*link)->nextInBucket;
  if (!*link) return false;
  *link = node->nextInBucket;
  --count_;
  order_->Remove(node);
  ForgetLink(node);
  return true;
}

void JsonMemberMap::Clear() {
  ForgetAll();
  // ForgetAll reads the order list, so it has to run before that list is emptied.
  order_->Clear();
  std::fill(buckets_.begin(), buckets_.end(), nullptr);
  count_ = 0;
}

void JsonMemberMap::ForgetAll() {
  // Only nodes held by the order list are reached.
  for (JsonNode* node : order_->ItemsCopy()) ForgetLink(node);
}

std::vector<std::u16string> JsonMemberMap::KeysInOrder() const {
  std::vector<std::u16string> keys;
  keys.reserve(static_cast<size_t>(count_));
  for (int32_t i = 0; i < order_->Count(); ++i) keys.push_back(order_->ItemAt(i)->key);
  return keys;
}

}  // namespace foundation
