// Values: kinds, scalars, objects, arrays and whole-value operations.
#include "libs/rapidjson4c/layer.h"

#include <new>

using namespace rapidjson4c;

namespace {

// Null-safe kind check used by the object entry points, so a null handle counts as a non-object
// and each caller returns its failure value.
bool IsObject(void* v) {
  return v != nullptr && AsValue(v)->IsObject();
}
// Same null-safe guard for the array entry points.
bool IsArray(void* v) {
  return v != nullptr && AsValue(v)->IsArray();
}

// A member's name as a value that refers to the caller's bytes.
bool NameRef(const char*& name, size_t length) {
  // Only checks the bytes through UsableBytes; a false result makes each caller return its failure
  // value before any lookup or insertion.
  return UsableBytes(name, length);
}

// Needs no allocator, so lookups and removals can call it; when names repeat, FindMember scans in
// order and finds the first match.
Value::MemberIterator Find(Value* object, const char* name, size_t length) {
  return object->FindMember(Value(Ref(name, length)));
}

// Adds `value` under a copy of `name`; the value is moved in.
void* AddMember(void* object, const char* name, size_t nameLength, Value& value, void* allocator) {
  // Every check runs before anything is allocated, so a rejected call leaves the object unchanged.
  if (!IsObject(object) || allocator == nullptr || !NameRef(name, nameLength)) return nullptr;
  Allocator& a = *AsAllocator(allocator);
  // The name is copied through the allocator, so the caller's buffer may be released afterwards;
  // rapidjson moves value in, leaving the caller's Value null, and does not look for an existing
  // member of that name, so adding a name twice gives two members.
  AsValue(object)->AddMember(Value(name, static_cast<rapidjson::SizeType>(nameLength), a), value,
                             a);
  // Returning the object lets calls be chained, while nullptr reports any failed check.
  return object;
}

void* PushBack(void* array, Value& value, void* allocator) {
  if (!IsArray(array) || allocator == nullptr) return nullptr;
  // PushBack moves the value in and leaves the caller's Value null; the array grows through the
  // given allocator.
  AsValue(array)->PushBack(value, *AsAllocator(allocator));
  return array;
}

// Integers read from a number of another representation, without undefined
// conversions: a double outside the target's range gives 0.
template <typename Int>
Int ToInteger(const Value& v) {
  // Strings, bools, null, objects and arrays all read as 0.
  if (!v.IsNumber()) return 0;
  if constexpr (sizeof(Int) == 4) {
    // A 32-bit target takes an int-stored value as is; a number stored as unsigned or 64-bit falls
    // through to the double test.
    if (v.IsInt()) return v.GetInt();
  } else {
    if (v.IsInt64()) return v.GetInt64();
  }
  if (!v.IsDouble()) return 0;  // an integer beyond the target's range
  double d = v.GetDouble();
  // Both bounds are exact powers of two in a double.
  constexpr double kLow = static_cast<double>(std::numeric_limits<Int>::min());
  // With Int = int32_t the bounds are -2147483648 and 2147483648, so 3e9 gives 0 and -2.7
  // truncates to -2; the negated test also sends NaN, which fails both comparisons, to 0.
  if (!(d >= kLow && d < -kLow)) return 0;
  return static_cast<Int>(d);
}

}  // namespace

void* rapidjson_value_create(int kind) {
  // Kinds 0 through 6 map onto rapidjson's null through number; anything else, such as 7 or -1,
  // gives nullptr without allocating.
  if (kind < rapidjson::kNullType || kind > rapidjson::kNumberType) return nullptr;
  // With nothrow, failed allocation yields nullptr instead of throwing, and only a value that was
  // made is registered, which the destroy function relies on.
  auto* value = new (std::nothrow) Value(static_cast<rapidjson::Type>(kind));
  if (value != nullptr) RegisterValue(value);
  return value;
}

void rapidjson_value_destory(void* value) {
  // Only a value made by rapidjson_value_create is freed; a value inside a
  // document belongs to the document.
  if (value != nullptr && UnregisterValue(AsValue(value))) delete AsValue(value);
}

int rapidjson_value_get_type(void* value) {
  // A null handle gives -1, which no rapidjson kind uses.
  return value ? static_cast<int>(AsValue(value)->GetType()) : -1;
}

// Each generated test returns false for a null handle instead of dereferencing it.
#define RAPIDJSON4C_KIND_TEST(fn, method)                \
  bool fn(void* value) {                                 \
    return value != nullptr && AsValue(value)->method(); \
  }
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_null, IsNull)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_false, IsFalse)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_true, IsTrue)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_bool, IsBool)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_object, IsObject)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_array, IsArray)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_number, IsNumber)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_int, IsInt)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_uint, IsUint)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_int64, IsInt64)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_uint64, IsUint64)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_double, IsDouble)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_string, IsString)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_lossless_double, IsLosslessDouble)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_float, IsFloat)
RAPIDJSON4C_KIND_TEST(rapidjson_value_is_lossless_float, IsLosslessFloat)
#undef RAPIDJSON4C_KIND_TEST

void* rapidjson_value_set_null(void* value) {
  // The setters replace whatever the value held and hand back the same handle, so a null handle
  // passes through as nullptr.
  if (value) AsValue(value)->SetNull();
  return value;
}

bool rapidjson_value_get_bool(void* value) {
  // A non-bool value reads as false, like a null handle or a real false, so test the kind first
  // when the difference matters.
  return value != nullptr && AsValue(value)->IsBool() && AsValue(value)->GetBool();
}

void* rapidjson_value_set_bool(void* value, bool b) {
  if (value) AsValue(value)->SetBool(b);
  return value;
}

void* rapidjson_value_set_object(void* value) {
  if (value) AsValue(value)->SetObject();
  return value;
}

void* rapidjson_value_set_array(void* value) {
  if (value) AsValue(value)->SetArray();
  return value;
}

int32_t rapidjson_value_get_int(void* value) {
  return value ? ToInteger<int32_t>(*AsValue(value)) : 0;
}

int64_t rapidjson_value_get_int64(void* value) {
  return value ? ToInteger<int64_t>(*AsValue(value)) : 0;
}

double rapidjson_value_get_double(void* value) {
  // Integer-stored numbers are converted to double, which can round 64-bit integers above 2^53.
  return value != nullptr && AsValue(value)->IsNumber() ? AsValue(value)->GetDouble() : 0.0;
}

float rapidjson_value_get_float(void* value) {
  if (value == nullptr || !AsValue(value)->IsNumber()) return 0.0f;
  double d = AsValue(value)->GetDouble();
  // Beyond float's range the conversion is undefined; the nearest is infinity.
  constexpr double kMax = std::numeric_limits<float>::max();
  // For example 1e39 gives +infinity; NaN passes both tests and converts to NaN.
  if (d > kMax) return std::numeric_limits<float>::infinity();
  if (d < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

void* rapidjson_value_set_int(void* value, int32_t i) {
  if (value) AsValue(value)->SetInt(i);
  return value;
}

void* rapidjson_value_set_int64(void* value, int64_t i) {
  if (value) AsValue(value)->SetInt64(i);
  return value;
}

void* rapidjson_value_set_double(void* value, double d) {
  if (value) AsValue(value)->SetDouble(d);
  return value;
}

void* rapidjson_value_set_float(void* value, float f) {
  // rapidjson keeps the number as a double, so reading it back through get_double gives the
  // widened float.
  if (value) AsValue(value)->SetFloat(f);
  return value;
}

const char* rapidjson_value_get_string(void* value, size_t* length) {
  if (value == nullptr || !AsValue(value)->IsString()) return nullptr;
  // length is optional; it counts bytes and includes any embedded zero bytes, which the pointer
  // alone would hide.
  if (length) *length = AsValue(value)->GetStringLength();
  // The pointer refers into the value's own storage, so it lasts only while the value keeps this
  // string.
  return AsValue(value)->GetString();
}

void* rapidjson_value_set_string(void* value, const char* utf8, size_t length, void* allocator) {
  if (value == nullptr || allocator == nullptr || !UsableBytes(utf8, length)) return nullptr;
  // The bytes are copied through the allocator, so utf8 need not outlive the call.
  AsValue(value)->SetString(utf8, static_cast<rapidjson::SizeType>(length),
                            *AsAllocator(allocator));
  return value;
}

size_t rapidjson_value_get_member_count(void* value) {
  if (value == nullptr) return 0;
  const Value& v = *AsValue(value);
  // Callers count an array's elements this way too.
  if (v.IsObject()) return v.MemberCount();
  // Arrays report their element count here too; every other kind gives 0.
  if (v.IsArray()) return v.Size();
  return 0;
}

bool rapidjson_value_is_object_empty(void* value) {
  return IsObject(value) && AsValue(value)->ObjectEmpty();
}

size_t rapidjson_value_get_members(void* object, const char** names, void** values,
                                   size_t capacity) {
  if (!IsObject(object)) return 0;
  Value& v = *AsValue(object);
  size_t i = 0;
  // At most capacity slots are written, while the full count is returned: for 5 members and
  // capacity 3, three slots are filled and 5 is returned, telling the caller to retry with larger
  // buffers. Null for both buffers with capacity 0 just counts.
  for (auto m = v.MemberBegin(); m != v.MemberEnd() && i < capacity; ++m, ++i) {
    if (names) names[i] = m->name.GetString();
    // Each pointer refers into the object and can go stale once a member is added or removed.
    if (values) values[i] = &m->value;
  }
  return v.MemberCount();
}

bool rapidjson_value_has_member(void* object, const char* name, size_t nameLength) {
  if (!IsObject(object) || !NameRef(name, nameLength)) return false;
  return Find(AsValue(object), name, nameLength) != AsValue(object)->MemberEnd();
}

void* rapidjson_value_find_member(void* object, const char* name, size_t nameLength) {
  if (!IsObject(object) || !NameRef(name, nameLength)) return nullptr;
  auto m = Find(AsValue(object), name, nameLength);
  // The result is the member's value inside the object, not a copy, so writes through it change
  // the object.
  return m != AsValue(object)->MemberEnd() ? &m->value : nullptr;
}

void* rapidjson_value_add_member(void* object, const char* name, size_t nameLength, void* value,
                                 void* allocator) {
  // Moving the object, or a value holding it, into itself would make a cycle.
  if (value == nullptr || !IsObject(object) || Contains(*AsValue(value), AsValue(object)))
    return nullptr;
  // The value is moved in, so the caller's handle reads as null afterwards; a value made by
  // rapidjson_value_create still has to be destroyed.
  return AddMember(object, name, nameLength, *AsValue(value), allocator);
}

void* rapidjson_value_add_member_null(void* object, const char* name, size_t nameLength,
                                      void* allocator) {
  // The temporary is moved into the object, so its end of scope releases nothing the object uses.
  Value v;
  return AddMember(object, name, nameLength, v, allocator);
}

void* rapidjson_value_add_member_bool(void* object, const char* name, size_t nameLength, bool b,
                                      void* allocator) {
  Value v(b);
  return AddMember(object, name, nameLength, v, allocator);
}

void* rapidjson_value_add_member_int(void* object, const char* name, size_t nameLength, int32_t i,
                                     void* allocator) {
  Value v(i);
  return AddMember(object, name, nameLength, v, allocator);
}

void* rapidjson_value_add_member_int64(void* object, const char* name, size_t nameLength, int64_t i,
                                       void* allocator) {
  Value v(i);
  return AddMember(object, name, nameLength, v, allocator);
}

void* rapidjson_value_add_member_float(void* object, const char* name, size_t nameLength, float f,
                                       void* allocator) {
  Value v(f);
  return AddMember(object, name, nameLength, v, allocator);
}

void* rapidjson_value_add_member_double(void* object, const char* name, size_t nameLength, double d,
                                        void* allocator) {
  Value v(d);
  return AddMember(object, name, nameLength, v, allocator);
}

void* rapidjson_value_add_member_string(void* object, const char* name, size_t nameLength,
                                        const char* utf8, size_t length, void* allocator) {
  if (allocator == nullptr || !UsableBytes(utf8, length)) return nullptr;
  // The string is copied through the allocator, and AddMember then copies the name the same way.
  Value v(utf8, static_cast<rapidjson::SizeType>(length), *AsAllocator(allocator));
  return AddMember(object, name, nameLength, v, allocator);
}

void* rapidjson_value_add_member_array(void* object, const char* name, size_t nameLength,
                                       void* allocator) {
  Value v(rapidjson::kArrayType);
  return AddMember(object, name, nameLength, v, allocator);
}

void* rapidjson_value_add_member_object(void* object, const char* name, size_t nameLength,
                                        void* allocator) {
  Value v(rapidjson::kObjectType);
  return AddMember(object, name, nameLength, v, allocator);
}

void rapidjson_value_remove_all_members(void* object) {
  // Only members are dropped; the value stays an object.
  if (IsObject(object)) AsValue(object)->RemoveAllMembers();
}

bool rapidjson_value_remove_member(void* object, const char* name, size_t nameLength) {
  if (!IsObject(object) || !NameRef(name, nameLength)) return false;
  auto m = Find(AsValue(object), name, nameLength);
  if (m == AsValue(object)->MemberEnd()) return false;
  // RemoveMember fills the gap with the last member, so order changes: removing a from [a, b, c]
  // leaves [c, b].
  AsValue(object)->RemoveMember(m);
  return true;
}

bool rapidjson_value_erase_member(void* object, const char* name, size_t nameLength) {
  if (!IsObject(object) || !NameRef(name, nameLength)) return false;
  auto m = Find(AsValue(object), name, nameLength);
  if (m == AsValue(object)->MemberEnd()) return false;
  // EraseMember shifts later members down and keeps their order: erasing a from [a, b, c] leaves
  // [b, c], at linear cost.
  AsValue(object)->EraseMember(m);
  return true;
}

size_t rapidjson_value_get_size(void* array) {
  return IsArray(array) ? AsValue(array)->Size() : 0;
}

bool rapidjson_value_is_empty(void* array) {
  return IsArray(array) && AsValue(array)->Empty();
}

void rapidjson_value_clear(void* array) {
  if (IsArray(array)) AsValue(array)->Clear();
}

void* rapidjson_value_get_at(void* array, int64_t position) {
  // A negative position is rejected rather than wrapped; for a 3-element array, position 3 gives
  // nullptr.
  if (!IsArray(array) || position < 0 || static_cast<uint64_t>(position) >= AsValue(array)->Size())
    return nullptr;
  return &(*AsValue(array))[static_cast<rapidjson::SizeType>(position)];
}

void* rapidjson_value_pushback(void* array, void* value, void* allocator) {
  // Moving the array, or a value holding it, into itself would make a cycle.
  if (value == nullptr || !IsArray(array) || Contains(*AsValue(value), AsValue(array)))
    return nullptr;
  return PushBack(array, *AsValue(value), allocator);
}

void* rapidjson_value_pushback_null(void* array, void* allocator) {
  Value v;
  return PushBack(array, v, allocator);
}

void* rapidjson_value_pushback_bool(void* array, bool b, void* allocator) {
  Value v(b);
  return PushBack(array, v, allocator);
}

void* rapidjson_value_pushback_int(void* array, int32_t i, void* allocator) {
  Value v(i);
  return PushBack(array, v, allocator);
}

void* rapidjson_value_pushback_int64(void* array, int64_t i, void* allocator) {
  Value v(i);
  return PushBack(array, v, allocator);
}

void* rapidjson_value_pushback_float(void* array, float f, void* allocator) {
  Value v(f);
  return PushBack(array, v, allocator);
}

void* rapidjson_value_pushback_double(void* array, double d, void* allocator) {
  Value v(d);
  return PushBack(array, v, allocator);
}

void* rapidjson_value_pushback_string(void* array, const char* utf8, size_t length,
                                      void* allocator) {
  if (allocator == nullptr || !UsableBytes(utf8, length)) return nullptr;
  Value v(utf8, static_cast<rapidjson::SizeType>(length), *AsAllocator(allocator));
  return PushBack(array, v, allocator);
}

void* rapidjson_value_pushback_object(void* array, void* allocator) {
  Value v(rapidjson::kObjectType);
  return PushBack(array, v, allocator);
}

void* rapidjson_value_pushback_array(void* array, void* allocator) {
  Value v(rapidjson::kArrayType);
  return PushBack(array, v, allocator);
}

void* rapidjson_value_popback(void* array) {
  // An empty array gives nullptr, so PopBack is never called on it.
  if (!IsArray(array) || AsValue(array)->Empty()) return nullptr;
  AsValue(array)->PopBack();
  return array;
}

void* rapidjson_value_erase(void* array, int64_t position, int64_t count) {
  // A count of 0 erases one element; a negative count is rejected.
  if (count == 0) count = 1;
  if (!IsArray(array) || position < 0 || count < 0) return nullptr;
  Value& a = *AsValue(array);
  uint64_t size = a.Size();
  // position < size is tested first, so size - position cannot wrap; for size 5 and position 3, a
  // count of at most 2 passes.
  if (static_cast<uint64_t>(position) >= size ||
      static_cast<uint64_t>(count) > size - static_cast<uint64_t>(position))
    return nullptr;
  auto first = a.Begin() + position;
  // Erase returns the element now at position: erasing positions 1 and 2 of five gives the former
  // fourth element.
  auto next = a.Erase(first, first + count);
  // Erasing the tail leaves nothing at that position: no view past the end.
  return next != a.End() ? &*next : nullptr;
}

void* rapidjson_value_swap(void* value, void* other) {
  if (value == nullptr || other == nullptr) return nullptr;
  // The containment test is skipped when a value is swapped with itself, which the swap leaves as
  // it was.
  if (value != other &&
      (Contains(*AsValue(value), AsValue(other)) || Contains(*AsValue(other), AsValue(value))))
    return nullptr;  // swapping with its own part would make a cycle
  // Swap exchanges contents in place, so each handle keeps its address and now reads the other's
  // former content.
  AsValue(value)->Swap(*AsValue(other));
  return value;
}

void* rapidjson_value_copy(void* target, void* source, void* allocator) {
  // Any null handle fails before anything is copied or changed.
  if (target == nullptr || source == nullptr || allocator == nullptr) return nullptr;
  // Copied aside first: the source may lie inside the target.
  Value copy(*AsValue(source), *AsAllocator(allocator));
  *AsValue(target) = copy;  // a move
  return target;
}
