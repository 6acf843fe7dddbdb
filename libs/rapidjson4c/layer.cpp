/*
 * Keeps a process-wide registry of the documents and free-standing values the layer made, guarded
 * by one mutex, so a handle can be checked before it is cast back or freed. Create registers and
 * destroy unregisters before deleting. The file also holds the cycle check for moves and swaps,
 * and the position rules CheckedWriter applies before each event, read from RapidJSON's own level
 * stack.
 */
#include "libs/rapidjson4c/layer.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace rapidjson4c {

#if defined(RAPIDJSON4C_ASSERTS)
// Prints the failed condition and its place, then aborts, so a failed assertion never returns into
// RapidJSON.
void AssertFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "RapidJSON assertion failed: %s (%s:%d)\n", condition, file, line);
  std::abort();
}
#endif

namespace {

// Documents and values are kept in separate sets, so a value handle is never found as a document.
struct Registry {
  std::mutex lock;
  std::unordered_set<const Value*> documents;  // by root address
  std::unordered_set<const Value*> values;
};

Registry& TheRegistry() {
  static auto* registry = new Registry;  // outlives every static destructor that may call in
  return *registry;
}

}  // namespace

void RegisterDocument(Document* document) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // Keyed by the root value's address, the same pointer DocumentHandle hands out.
  r.documents.insert(static_cast<Value*>(document));
}

bool UnregisterDocument(Value* root) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // False for an unknown handle, so a second destroy of the same document frees nothing.
  return r.documents.erase(root) != 0;
}

Document* FindDocument(void* handle) {
  if (handle == nullptr) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // Both the membership check and the cast happen under the lock.
  if (r.documents.count(AsValue(handle)) == 0) return nullptr;
  return static_cast<Document*>(AsValue(handle));
}

void RegisterValue(Value* value) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  r.values.insert(value);
}

bool UnregisterValue(Value* value) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  return r.values.erase(value) != 0;
}

bool Contains(const Value& root, const Value* target) {
  // Iterative, so that a deeply nested value cannot exhaust the stack.
  std::vector<const Value*> pending{&root};
  // Depth-first over every descendant with an explicit stack; the cost grows with the size of
  // root.
  while (!pending.empty()) {
    const Value* v = pending.back();
    pending.pop_back();
    if (v == target) return true;
    if (v->IsObject()) {
      for (auto m = v->MemberBegin(); m != v->MemberEnd(); ++m) pending.push_back(&m->value);
    } else if (v->IsArray()) {
      for (auto e = v->Begin(); e != v->End(); ++e) pending.push_back(&*e);
    }
  }
  return false;
}

bool CheckedWriter::Accepts(rapidjson::Type type) const {
  if (os_ == nullptr) return false;
  if (level_stack_.Empty()) return !hasRoot_;  // one top-level value until Reset
  const Level* level = level_stack_.template Top<Level>();
  // In an object, names and values alternate in valueCount, so an even count means a name must
  // come next and only a string fits. For example, after the member "a":1 the count is 2 and a
  // number is refused.
  if (!level->inArray && level->valueCount % 2 == 0) return type == rapidjson::kStringType;
  return true;
}

bool CheckedWriter::CanEnd(bool array) const {
  if (os_ == nullptr || level_stack_.Empty()) return false;
  const Level* level = level_stack_.template Top<Level>();
  if (level->inArray != array) return false;
  // An end with no open level, or of the other kind, is refused.
  return array || level->valueCount % 2 == 0;  // an object does not end after a bare name
}

bool CheckedWriter::CheckedString(const char* s, size_t length) {
  if (!UsableBytes(s, length) || !Accepts(rapidjson::kStringType)) return false;
  return String(s, static_cast<rapidjson::SizeType>(length));
}

bool CheckedWriter::CheckedKey(const char* s, size_t length) {
  if (!UsableBytes(s, length) || os_ == nullptr || level_stack_.Empty()) return false;
  const Level* level = level_stack_.template Top<Level>();
  // A name fits only inside an object at an even count, where a new member starts.
  if (level->inArray || level->valueCount % 2 != 0) return false;  // no name expected here
  return Key(s, static_cast<rapidjson::SizeType>(length));
}

bool CheckedWriter::CheckedRaw(const char* json, size_t length, rapidjson::Type type) {
  if (!UsableBytes(json, length) || !Accepts(type)) return false;
  // The raw text is passed through once its declared kind fits the position; its contents are not
  // parsed here.
  return RawValue(json, length, type);
}

}  // namespace rapidjson4c
