// String buffers and the writer over them, and values written into a writer.
#include "libs/rapidjson4c/layer.h"

#include <new>
#include <vector>

using namespace rapidjson4c;

namespace {

// RapidJSON's writer reserves its nesting stack from this hint at the first
// value; an absurd hint would fail that allocation, and it changes no output.
constexpr size_t kMaxLevelDepth = 1 << 16;

// Free room in the buffer, for the forms that do not grow it.
size_t Room(Buffer* b) {
  // A buffer that never held a byte has no storage yet.
  size_t capacity = b->stack_.GetCapacity();
  return capacity - b->GetSize();
}

bool CanGrowBy(Buffer* b, size_t count) {
  return count <= static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max()) - b->GetSize();
}

// A value's events into the checked writer, so that a value written where it
// does not belong is refused rather than asserted.
struct CheckedHandler {
  CheckedWriter& w;
  bool Null() { return w.CheckedNull(); }
  bool Bool(bool b) { return w.CheckedBool(b); }
  bool Int(int i) { return w.CheckedInt(i); }
  bool Uint(unsigned u) { return w.CheckedUint(u); }
  bool Int64(int64_t i) { return w.CheckedInt64(i); }
  bool Uint64(uint64_t u) { return w.CheckedUint64(u); }
  bool Double(double d) { return w.CheckedDouble(d); }
  bool String(const char* s, rapidjson::SizeType length, bool) {
    return w.CheckedString(s, length);
  }
  bool StartObject() { return w.CheckedStartObject(); }
  bool Key(const char* s, rapidjson::SizeType length, bool) { return w.CheckedKey(s, length); }
  bool EndObject(rapidjson::SizeType) { return w.CheckedEndObject(); }
  bool StartArray() { return w.CheckedStartArray(); }
  bool EndArray(rapidjson::SizeType) { return w.CheckedEndArray(); }
};

// Writes a value's events in order without recursing: any nesting that parsed
// (the parser is iterative too) can be written back.
bool WriteValue(const Value& root, CheckedHandler& h) {
  struct Open {
    const Value* container;
    rapidjson::SizeType next;
  };
  std::vector<Open> open;
  const Value* v = &root;
  while (v != nullptr) {
    bool written = true;
    switch (v->GetType()) {
      case rapidjson::kNullType:
        written = h.Null();
        break;
      case rapidjson::kFalseType:
        written = h.Bool(false);
        break;
      case rapidjson::kTrueType:
        written = h.Bool(true);
        break;
      case rapidjson::kStringType:
        written = h.String(v->GetString(), v->GetStringLength(), false);
        break;
      case rapidjson::kNumberType:
        if (v->IsDouble())
          written = h.Double(v->GetDouble());
        else if (v->IsInt())
          written = h.Int(v->GetInt());
        else if (v->IsUint())
          written = h.Uint(v->GetUint());
        else if (v->IsInt64())
          written = h.Int64(v->GetInt64());
        else
          written = h.Uint64(v->GetUint64());
        break;
      case rapidjson::kObjectType:
        written = h.StartObject();
        open.push_back({v, 0});
        break;
      case rapidjson::kArrayType:
        written = h.StartArray();
        open.push_back({v, 0});
        break;
    }
    if (!written) return false;
    // The next value to write, closing every container that is done.
    v = nullptr;
    while (v == nullptr && !open.empty()) {
      Open& top = open.back();
      if (top.container->IsObject()) {
        if (top.next < top.container->MemberCount()) {
          const auto& member = *(top.container->MemberBegin() + top.next++);
          if (!h.Key(member.name.GetString(), member.name.GetStringLength(), false)) return false;
          v = &member.value;
        } else {
          if (!h.EndObject(top.container->MemberCount())) return false;
          open.pop_back();
        }
      } else if (top.next < top.container->Size()) {
        v = &(*top.container)[top.next++];
      } else {
        if (!h.EndArray(top.container->Size())) return false;
        open.pop_back();
      }
    }
  }
  return true;
}

}  // namespace

void* rapidjson_string_buffer_create(size_t capacity) {
  if (capacity == 0) capacity = Buffer::kDefaultCapacity;
  return new (std::nothrow) Buffer(nullptr, capacity);
}

void rapidjson_string_buffer_destory(void* buffer) {
  delete AsBuffer(buffer);
}

void rapidjson_string_buffer_put(void* buffer, char byte) {
  if (buffer) AsBuffer(buffer)->Put(byte);
}

void rapidjson_string_buffer_putunsafe(void* buffer, char byte) {
  // Without room the byte would land past the buffer's storage.
  if (buffer && Room(AsBuffer(buffer)) >= 1) AsBuffer(buffer)->PutUnsafe(byte);
}

void rapidjson_string_buffer_flush(void* buffer) {
  if (buffer) AsBuffer(buffer)->Flush();
}

void rapidjson_string_buffer_clear(void* buffer) {
  if (buffer) AsBuffer(buffer)->Clear();
}

void rapidjson_string_buffer_shrink_to_fit(void* buffer) {
  if (buffer) AsBuffer(buffer)->ShrinkToFit();
}

void rapidjson_string_buffer_reserve(void* buffer, size_t count) {
  if (buffer && CanGrowBy(AsBuffer(buffer), count)) AsBuffer(buffer)->Reserve(count);
}

char* rapidjson_string_buffer_push(void* buffer, size_t count) {
  if (buffer == nullptr || !CanGrowBy(AsBuffer(buffer), count)) return nullptr;
  return AsBuffer(buffer)->Push(count);
}

char* rapidjson_string_buffer_pushunsafe(void* buffer, size_t count) {
  if (buffer == nullptr || Room(AsBuffer(buffer)) < count) return nullptr;
  return AsBuffer(buffer)->PushUnsafe(count);
}

void rapidjson_string_buffer_pop(void* buffer, size_t count) {
  if (buffer && count <= AsBuffer(buffer)->GetSize()) AsBuffer(buffer)->Pop(count);
}

const char* rapidjson_string_buffer_get_string(void* buffer) {
  return buffer ? AsBuffer(buffer)->GetString() : nullptr;
}

size_t rapidjson_string_buffer_get_size(void* buffer) {
  return buffer ? AsBuffer(buffer)->GetSize() : 0;
}

size_t rapidjson_string_buffer_get_length(void* buffer) {
  return buffer ? AsBuffer(buffer)->GetSize() : 0;  // bytes are the unit of UTF-8
}

void* rapidjson_writer_create(void* buffer, size_t levelDepth) {
  if (buffer == nullptr) return nullptr;
  if (levelDepth == 0) levelDepth = CheckedWriter::kDefaultDepth;
  if (levelDepth > kMaxLevelDepth) levelDepth = kMaxLevelDepth;
  return new (std::nothrow) CheckedWriter(*AsBuffer(buffer), nullptr, levelDepth);
}

void rapidjson_writer_destory(void* writer) {
  delete AsWriter(writer);
}

void rapidjson_writer_reset(void* writer, void* buffer) {
  if (writer && buffer) AsWriter(writer)->Reset(*AsBuffer(buffer));
}

bool rapidjson_writer_is_complete(void* writer) {
  return writer != nullptr && AsWriter(writer)->IsComplete();
}

int rapidjson_writer_get_max_decimal_places(void* writer) {
  return writer ? AsWriter(writer)->GetMaxDecimalPlaces() : 0;
}

void rapidjson_writer_set_max_decimal_places(void* writer, int places) {
  // RapidJSON's number formatting needs at least one decimal place.
  if (writer && places >= 1) AsWriter(writer)->SetMaxDecimalPlaces(places);
}

bool rapidjson_writer_rawvalue(void* writer, const char* json, size_t length, int kind) {
  if (writer == nullptr || kind < rapidjson::kNullType || kind > rapidjson::kNumberType)
    return false;
  return AsWriter(writer)->CheckedRaw(json, length, static_cast<rapidjson::Type>(kind));
}

void rapidjson_writer_flush(void* writer) {
  if (writer) AsWriter(writer)->FlushStream();
}

bool rapidjson_writer_null(void* writer) {
  return writer && AsWriter(writer)->CheckedNull();
}

bool rapidjson_writer_bool(void* writer, bool b) {
  return writer && AsWriter(writer)->CheckedBool(b);
}

bool rapidjson_writer_int(void* writer, int32_t i) {
  return writer && AsWriter(writer)->CheckedInt(i);
}

bool rapidjson_writer_int64(void* writer, int64_t i) {
  return writer && AsWriter(writer)->CheckedInt64(i);
}

bool rapidjson_writer_double(void* writer, double d) {
  return writer && AsWriter(writer)->CheckedDouble(d);
}

bool rapidjson_writer_rawnumber(void* writer, const char* number, size_t length, bool) {
  // RapidJSON of this version quotes a raw number like a string; a number is
  // written bare, as the JSON it is.
  return writer && AsWriter(writer)->CheckedRaw(number, length, rapidjson::kNumberType);
}

bool rapidjson_writer_string(void* writer, const char* utf8, size_t length, bool) {
  return writer && AsWriter(writer)->CheckedString(utf8, length);
}

bool rapidjson_writer_startobject(void* writer) {
  return writer && AsWriter(writer)->CheckedStartObject();
}

bool rapidjson_writer_key(void* writer, const char* utf8, size_t length, bool) {
  return writer && AsWriter(writer)->CheckedKey(utf8, length);
}

bool rapidjson_writer_endobject(void* writer, size_t) {
  return writer && AsWriter(writer)->CheckedEndObject();
}

bool rapidjson_writer_startarray(void* writer) {
  return writer && AsWriter(writer)->CheckedStartArray();
}

bool rapidjson_writer_endarray(void* writer, size_t) {
  return writer && AsWriter(writer)->CheckedEndArray();
}

bool rapidjson_value_accept(void* value, void* writer) {
  if (value == nullptr || writer == nullptr) return false;
  CheckedHandler handler{*AsWriter(writer)};
  return WriteValue(*AsValue(value), handler);
}
