// JSON values over RapidJSON.so: a JsonValue is a view of one value (of a
// JsonDocument, or made by Create); copying it copies the view. Texts are code
// page 936 unless the raw flag says they are UTF-8. An empty view gives the
// neutral result of each operation (null view, 0, false, empty text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// An opaque handle of the JSON library: a value, document, allocator, string
// buffer or writer; null stands for none.
using JsonHandle = void*;

// Kinds as GetType reports them and Create takes them.
enum JsonValueKind : int {
  kJsonNull = 0,
  kJsonFalse = 1,
  kJsonTrue = 2,
  kJsonObject = 3,
  kJsonArray = 4,
  kJsonString = 5,
  kJsonNumber = 6,
};

class JsonWriter;

class JsonValue {
 public:
  JsonValue() = default;
  explicit JsonValue(JsonHandle handle) : handle_(handle) {}

  JsonHandle GetHandle() const { return handle_; }
  void SetHandle(JsonHandle handle) { handle_ = handle; }

  // A new value of `kind` (JsonValueKind) outside any document; the view held
  // before is dropped, not destroyed. The creator destroys it with Destroy,
  // also after it was moved into a document.
  bool Create(int kind);
  // Frees a value made by Create; on any other view it only clears the view.
  void Destroy();

  int GetType() const;  // JsonValueKind, -1 when empty
  bool IsNull() const;
  bool IsFalse() const;
  bool IsTrue() const;
  bool IsBool() const;
  bool IsObject() const;
  bool IsArray() const;
  bool IsNumber() const;
  bool IsInt() const;
  bool IsUint() const;
  bool IsInt64() const;
  bool IsUint64() const;
  bool IsDouble() const;
  bool IsString() const;
  bool IsLosslessDouble() const;
  bool IsFloat() const;
  bool IsLosslessFloat() const;

  JsonValue SetNull();
  bool GetBool() const;
  JsonValue SetBool(bool b);

  // Objects. Names are copied; every add appends, even beside a same name.
  JsonValue SetObject();
  int GetMemberCount() const;  // an array's element count for an array
  bool IsObjectEmpty() const;
  // Fills the arrays given with the members' names and value handles, in
  // order; arrays untouched when the view is empty. Gives the member count.
  int GetMembers(std::vector<std::string>* names = nullptr,
                 std::vector<JsonHandle>* values = nullptr, bool raw = false) const;
  bool HasMember(std::string_view name, bool raw = false) const;
  JsonValue FindMember(std::string_view name, bool raw = false) const;
  // `value` is moved into the object (it becomes null).
  JsonValue AddMember(std::string_view name, const JsonValue& value, JsonHandle allocator,
                      bool raw = false);
  JsonValue AddMemberNull(std::string_view name, JsonHandle allocator, bool raw = false);
  JsonValue AddMemberBool(std::string_view name, bool b, JsonHandle allocator, bool raw = false);
  JsonValue AddMemberInt(std::string_view name, int i, JsonHandle allocator, bool raw = false);
  JsonValue AddMemberInt64(std::string_view name, std::int64_t i, JsonHandle allocator,
                           bool raw = false);
  JsonValue AddMemberFloat(std::string_view name, float f, JsonHandle allocator, bool raw = false);
  JsonValue AddMemberDouble(std::string_view name, double d, JsonHandle allocator,
                            bool raw = false);
  JsonValue AddMemberString(std::string_view name, std::string_view text, JsonHandle allocator,
                            bool raw = false);
  JsonValue AddMemberArray(std::string_view name, JsonHandle allocator, bool raw = false);
  JsonValue AddMemberObject(std::string_view name, JsonHandle allocator, bool raw = false);
  void RemoveAllMembers();
  bool RemoveMember(std::string_view name, bool raw = false);  // the last member moves in
  bool EraseMember(std::string_view name, bool raw = false);   // the others keep their order

  // Arrays; positions are 0-based.
  JsonValue SetArray();
  int GetSize() const;
  bool IsEmpty() const;
  void Clear();
  JsonValue GetAt(int position) const;
  JsonValue PushBack(const JsonValue& value, JsonHandle allocator);  // moves `value` in
  JsonValue PushBackNull(JsonHandle allocator);
  JsonValue PushBackBool(bool b, JsonHandle allocator);
  JsonValue PushBackInt(int i, JsonHandle allocator);
  JsonValue PushBackInt64(std::int64_t i, JsonHandle allocator);
  JsonValue PushBackFloat(float f, JsonHandle allocator);
  JsonValue PushBackDouble(double d, JsonHandle allocator);
  JsonValue PushBackString(std::string_view text, JsonHandle allocator, bool raw = false);
  JsonValue PushBackObject(JsonHandle allocator);
  JsonValue PushBackArray(JsonHandle allocator);
  JsonValue PopBack();
  // Erases `count` elements (0: one) from `position`; gives the element now
  // there, an empty view when the range is outside the array or none is left.
  JsonValue Erase(int position, int count = 0);

  // Numbers; another kind reads as 0, a number outside the type's range too.
  int GetInt() const;
  std::int64_t GetInt64() const;
  double GetDouble() const;
  float GetFloat() const;
  JsonValue SetInt(int i);
  JsonValue SetInt64(std::int64_t i);
  JsonValue SetDouble(double d);
  JsonValue SetFloat(float f);

  std::string GetString(bool raw = false) const;  // empty for a non-string
  JsonValue SetString(std::string_view text, JsonHandle allocator, bool raw = false);

  JsonValue Swap(const JsonValue& other);
  JsonValue CopyFrom(const JsonValue& source, JsonHandle allocator);  // a deep copy
  bool Accept(JsonWriter& writer) const;       // the value written completely as events
  std::string ToText(bool raw = false) const;  // compact JSON

 protected:
  JsonHandle handle_ = nullptr;
};

}  // namespace foundation
