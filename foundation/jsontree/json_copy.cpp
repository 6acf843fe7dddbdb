/*
 * Copies, merges and sorts JSON tree nodes using the single-node operations of json_node.
 * DeepCopyNode and MergeNodes walk trees with an explicit vector of jobs. Each job pairs a source
 * container with its counterpart and the index of its next child, so deep trees never deepen the
 * call stack. MergeNodes stores values made by DeepCopyNode and releases its source when it
 * finishes. QuickSortNodes orders a plain array of node pointers through a caller's comparator,
 * and CompareMemberNames gives a locale-independent order for member names.
 */
#include "foundation/jsontree/json_copy.h"

#include <string>
#include <utility>
#include <vector>

namespace foundation {
namespace {

bool IsContainer(const JsonNode* node) {
  return node->kind == JsonKind::kObject || node->kind == JsonKind::kArray;
}

// A copy of the node itself; containers come out empty.
JsonNode* CopyOne(const JsonNode* source) {
  // Double and Int64 copies are made without a literal, so the New functions format a fresh one
  // from the value.
  switch (source->kind) {
    case JsonKind::kNull:
      return NewNullNode();
    case JsonKind::kDouble:
      return NewDoubleNode(source->DoubleValue());
    case JsonKind::kInt64:
      return NewInt64Node(source->Int64Value());
    case JsonKind::kBool:
      return NewBoolNode(source->payload != 0);
    case JsonKind::kString:
      return NewStringNode(source->text);
    case JsonKind::kArray:
      return NewArrayNode();
    case JsonKind::kObject:
      return NewObjectNode();
    case JsonKind::kRaw: {
      // A Raw node has no creator of its own: a Null node is made and turned Raw, and its "null"
      // literal is overwritten with the source's literal.
      JsonNode* raw = NewNullNode();
      if (raw) {
        raw->kind = JsonKind::kRaw;
        raw->literal = source->literal;
      }
      return raw;
    }
  }
  return nullptr;
}

// Puts `value` in the place of `target` inside its object; takes `value` over.
bool ReplaceMember(JsonNode* target, JsonNode* value) {
  JsonNode* parent = target->parent;
  // Only a member of an object can be replaced; both failure paths release the value, so the
  // caller's reference is never left dangling.
  if (!parent || parent->kind != JsonKind::kObject) {
    ReleaseNode(value);
    return false;
  }
  // The copy matters because replacing the member changes target->key, which a view passed to
  // ObjectSetMember would point into.
  std::u16string key = target->key;  // the map hands the key over to the new member
  if (!ObjectSetMember(parent, key, value)) {
    ReleaseNode(value);
    return false;
  }
  return true;
}

char16_t Fold(char16_t unit) {
  // Only ASCII A to Z fold ('A', 65, becomes 'a', 97); every other unit is compared as it is.
  return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit;
}

}  // namespace

JsonNode* DeepCopyNode(const JsonNode* source) {
  if (!source) return nullptr;
  JsonNode* copy = CopyOne(source);
  if (!copy || !IsContainer(source)) return copy;
  struct Job {
    const JsonNode* from;
    JsonNode* to;
    int32_t next;
  };
  std::vector<Job> jobs{{source, copy, 0}};
  while (!jobs.empty()) {
    // The reference is used only before the push below, which may reallocate the vector.
    Job& job = jobs.back();
    if (job.next >= ChildCount(job.from)) {
      jobs.pop_back();
      continue;
    }
    // next advances before the child is copied, so a child that fails to copy or store is skipped,
    // not retried.
    const JsonNode* child = ChildAt(job.from, job.next++);
    JsonNode* to = job.to;
    JsonNode* childCopy = CopyOne(child);
    if (!childCopy) continue;
    bool stored = to->kind == JsonKind::kObject ? ObjectSetMember(to, child->key, childCopy)
                                                : ArrayAppendChild(to, childCopy);
    if (!stored) {
      ReleaseNode(childCopy);
      continue;
    }
    // Only a stored container gets a job, pairing the source child with its copy.
    if (IsContainer(child)) jobs.push_back({child, childCopy, 0});
  }
  return copy;
}

bool MergeNodes(JsonNode* target, JsonNode* source, bool addMissing) {
  if (!target || !source) {
    ReleaseNode(source);
    return false;
  }
  // If either side is not an object, the source itself, not a copy, takes the target's place.
  if (target->kind != JsonKind::kObject || source->kind != JsonKind::kObject) {
    return ReplaceMember(target, source);
  }
  // Below the top every stored value is a copy of the source's member; the
  // copies are made only where something is stored.
  struct Job {
    JsonNode* target;
    const JsonNode* source;
    int32_t next;
  };
  std::vector<Job> jobs{{target, source, 0}};
  bool merged = true;
  // The first failure ends the walk, and members merged before it stay. Example with addMissing:
  // target {a:{x:1}} and source {a:{y:2},b:3} give {a:{x:1,y:2},b:3}; without addMissing the
  // target is unchanged.
  while (merged && !jobs.empty()) {
    Job& job = jobs.back();
    if (job.next >= ChildCount(job.source)) {
      jobs.pop_back();
      continue;
    }
    JsonNode* into = job.target;
    const JsonNode* member = ChildAt(job.source, job.next++);
    JsonNode* current = ObjectMember(into, member->key);
    if (!current && !addMissing) continue;
    if (current && current->kind == JsonKind::kObject && member->kind == JsonKind::kObject) {
      jobs.push_back({current, member, 0});
      continue;
    }
    JsonNode* copy = DeepCopyNode(member);
    if (!copy) {
      merged = false;
    } else if (current) {
      merged = ReplaceMember(current, copy);
    } else if (!ObjectSetMember(into, member->key, copy)) {
      ReleaseNode(copy);
      merged = false;
    }
  }
  // The source is released on success and failure alike.
  ReleaseNode(source);
  return merged;
}

void QuickSortNodes(JsonNode** entries, const JsonNodeCompare& compare, int32_t user, int32_t low,
                    int32_t high) {
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    // After these three compares entries[low] holds the median of low, mid and high: the first two
    // leave the largest at high, and the third moves the larger of low and mid to low. For 3,1,2
    // the range becomes 2,1,3, and 2 is the pivot.
    if (compare(entries[low], entries[high], user) > 0) std::swap(entries[low], entries[high]);
    if (compare(entries[mid], entries[high], user) > 0) std::swap(entries[mid], entries[high]);
    if (compare(entries[mid], entries[low], user) > 0) std::swap(entries[mid], entries[low]);
    JsonNode* pivot = entries[low];
    int32_t i = low;
    int32_t j = high;
    bool allEqual = true;
    // Hole partition: the pivot's slot is the first hole. The right scan stops only on an entry
    // below the pivot and moves it into the hole. The left scan stops only on one above the pivot
    // and moves it into the new hole at j.
    while (i < j) {
      while (i < j) {
        int32_t order = compare(entries[j], pivot, user);
        if (order < 0) break;
        allEqual &= order == 0;
        --j;
      }
      if (allEqual && i == j) return;  // nothing in the range would move
      allEqual = false;
      if (i < j) entries[i++] = entries[j];
      while (i < j && compare(entries[i], pivot, user) <= 0) ++i;
      if (i < j) entries[j--] = entries[i];
    }
    // i is the pivot's final slot: entries to its left compare <= pivot, and entries to its right
    // >= pivot.
    entries[i] = pivot;
    if (i - low < high - i) {
      QuickSortNodes(entries, compare, user, low, i - 1);
      low = i + 1;
    } else {
      QuickSortNodes(entries, compare, user, i + 1, high);
      high = i - 1;
    }
  }
}

int32_t CompareMemberNames(std::u16string_view first, std::u16string_view second, bool ignoreCase) {
  // Example: "abc" and "ABC" fold equal and have equal length, so the raw pass decides. 'a' (97)
  // is greater than 'A' (65), which gives -1, so "abc" sorts first.
  size_t common = std::min(first.size(), second.size());
  for (size_t i = 0; i < common; ++i) {
    char16_t a = Fold(first[i]);
    char16_t b = Fold(second[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // Length decides before case: a folded prefix comes first whatever its case, so "Ab" sorts
  // before "abc".
  if (first.size() != second.size()) return first.size() < second.size() ? -1 : 1;
  if (ignoreCase) return 0;
  for (size_t i = 0; i < common; ++i) {
    // Equal but for case here: the lower-case letter comes first.
    if (first[i] != second[i]) return first[i] > second[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace foundation
