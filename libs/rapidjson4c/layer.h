// What the layer's source files share: the RapidJSON types behind the handles,
// the registry of objects the layer made, and the order-checking writer.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// In checked builds a RapidJSON assertion ends the process with its place, so
// that a check the layer misses fails a test instead of passing silently.
#if defined(RAPIDJSON4C_ASSERTS)
namespace rapidjson4c {
[[noreturn]] void AssertFailed(const char* condition, const char* file, int line);
}
#define RAPIDJSON_ASSERT(x) \
  ((x) ? static_cast<void>(0) : ::rapidjson4c::AssertFailed(#x, __FILE__, __LINE__))
#endif

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#define RAPIDJSON4C_BUILDING 1
#include "libs/rapidjson4c/rapidjson4c.h"

namespace rapidjson4c {

using Value = rapidjson::Value;
using Document = rapidjson::Document;
using Allocator = Document::AllocatorType;
using Buffer = rapidjson::StringBuffer;

// A document handle is the address of its root value, so that every value
// function takes it as it is; only registered documents are cast back.
inline void* DocumentHandle(Document* document) {
  return static_cast<Value*>(document);
}
inline Value* AsValue(void* handle) {
  return static_cast<Value*>(handle);
}
inline Allocator* AsAllocator(void* handle) {
  return static_cast<Allocator*>(handle);
}
inline Buffer* AsBuffer(void* handle) {
  return static_cast<Buffer*>(handle);
}

// Documents and free-standing values made by the layer, so that destroy frees
// only what the layer made and a value handle is never taken for a document.
void RegisterDocument(Document* document);
bool UnregisterDocument(Value* root);  // true when it was a registered document
Document* FindDocument(void* handle);  // null unless the handle is a live document
void RegisterValue(Value* value);
bool UnregisterValue(Value* value);

// RapidJSON sizes strings and arrays in 32 bits.
inline bool FitsSizeType(size_t length) {
  return length <= std::numeric_limits<rapidjson::SizeType>::max();
}

// Caller bytes with their length are usable when RapidJSON can size them;
// null bytes stand for the empty text.
inline bool UsableBytes(const char*& bytes, size_t length) {
  if (!FitsSizeType(length) || (bytes == nullptr && length != 0)) return false;
  if (bytes == nullptr) bytes = "";
  return true;
}

inline rapidjson::GenericStringRef<char> Ref(const char* bytes, size_t length) {
  return rapidjson::GenericStringRef<char>(bytes, static_cast<rapidjson::SizeType>(length));
}

// True when `target` is `root` or lies inside it: moving or swapping a value
// into its own descendant would make a cycle.
bool Contains(const Value& root, const Value* target);

// RapidJSON's writer with a check before each event, so that an event in the
// wrong place is refused (false) instead of asserting or writing broken JSON.
class CheckedWriter : public rapidjson::Writer<Buffer> {
 public:
  using Base = rapidjson::Writer<Buffer>;
  using Base::Base;

  static constexpr size_t kDefaultDepth = Base::kDefaultLevelDepth;

  void FlushStream() {
    if (os_ != nullptr) os_->Flush();
  }
  bool Accepts(rapidjson::Type type) const;
  bool CanEnd(bool array) const;

  bool CheckedNull() { return Accepts(rapidjson::kNullType) && Null(); }
  bool CheckedBool(bool b) {
    return Accepts(b ? rapidjson::kTrueType : rapidjson::kFalseType) && Bool(b);
  }
  bool CheckedInt(int i) { return Accepts(rapidjson::kNumberType) && Int(i); }
  bool CheckedUint(unsigned u) { return Accepts(rapidjson::kNumberType) && Uint(u); }
  bool CheckedInt64(int64_t i) { return Accepts(rapidjson::kNumberType) && Int64(i); }
  bool CheckedUint64(uint64_t u) { return Accepts(rapidjson::kNumberType) && Uint64(u); }
  // Without the NaN flag RapidJSON refuses a non-finite number only after it
  // has written the separator before it; refuse it first.
  bool CheckedDouble(double d) {
    return std::isfinite(d) && Accepts(rapidjson::kNumberType) && Double(d);
  }
  bool CheckedString(const char* s, size_t length);
  bool CheckedKey(const char* s, size_t length);
  bool CheckedRaw(const char* json, size_t length, rapidjson::Type type);
  bool CheckedStartObject() { return Accepts(rapidjson::kObjectType) && StartObject(); }
  bool CheckedEndObject() { return CanEnd(false) && EndObject(); }
  bool CheckedStartArray() { return Accepts(rapidjson::kArrayType) && StartArray(); }
  bool CheckedEndArray() { return CanEnd(true) && EndArray(); }
};

inline CheckedWriter* AsWriter(void* handle) {
  return static_cast<CheckedWriter*>(handle);
}

}  // namespace rapidjson4c
