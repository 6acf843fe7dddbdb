/*
 * Implements JsonValue as a thin view over a RapidJSON.so value handle. Each method calls the
 * library function of the same purpose on handle_, with a neutral fallback result given to CallOr.
 * Names and texts going in are turned into UTF-8 by a Utf8Arg that lives across the call, and
 * texts coming out pass back through FromUtf8. Setters and adders return a view of the handle the
 * library gives back; only Create, Destroy and SetHandle change handle_ itself. ToText builds a
 * private buffer and writer pair for one serialization and tears both down before returning.
 */
#include "foundation/json/json_value.h"

#include <algorithm>
#include <cstring>

#include "foundation/json/json_writer.h"
#include "foundation/json/rapidjson_api.h"

namespace foundation {

using detail::CallIf;
using detail::CallOr;
using detail::RapidJsonApi;
using detail::Utf8Arg;
using Api = RapidJsonApi;

namespace {

// Adds a member through `Member`, with the name converted; the arguments
// after the name go to the function before the allocator.
template <auto Member, typename... Args>
JsonValue AddNamed(JsonHandle object, std::string_view name, bool raw, Args... args) {
  // An empty object view gives an empty result before any name conversion is done.
  if (object == nullptr) return {};
  // n holds any converted copy of the name, so it must stay alive until the library call returns.
  Utf8Arg n(name, raw);
  // For AddMemberInt, for example, the call becomes fn(object, nameBytes, nameSize, i, allocator).
  return JsonValue(CallOr<Member>(JsonHandle{}, object, n.data(), n.size(), args...));
}

}  // namespace

bool JsonValue::Create(int kind) {
  auto fn = detail::RapidJson().rapidjson_value_create;
  JsonHandle made = fn ? fn(kind) : nullptr;
  // fn is null when the library lacks the function; either way a failure returns here and leaves
  // handle_ as it was, so the old view survives a failed Create.
  if (made == nullptr) return false;
  // The old handle is overwritten without being freed, so a value made by an earlier Create must
  // be destroyed before this one replaces it.
  handle_ = made;
  return true;
}

void JsonValue::Destroy() {
  CallIf<&Api::rapidjson_value_destory>(handle_);
  // The view is cleared even when the library call did nothing, so it is empty afterwards in every
  // case.
  handle_ = nullptr;
}

int JsonValue::GetType() const {
  return CallOr<&Api::rapidjson_value_get_type>(-1, handle_);
}

// Each expansion defines one const predicate that asks the library and reads false for an empty
// view.
#define QVK_JSON_KIND_TEST(method, fn)       \
  bool JsonValue::method() const {           \
    return CallOr<&Api::fn>(false, handle_); \
  }
QVK_JSON_KIND_TEST(IsNull, rapidjson_value_is_null)
QVK_JSON_KIND_TEST(IsFalse, rapidjson_value_is_false)
QVK_JSON_KIND_TEST(IsTrue, rapidjson_value_is_true)
QVK_JSON_KIND_TEST(IsBool, rapidjson_value_is_bool)
QVK_JSON_KIND_TEST(IsObject, rapidjson_value_is_object)
QVK_JSON_KIND_TEST(IsArray, rapidjson_value_is_array)
QVK_JSON_KIND_TEST(IsNumber, rapidjson_value_is_number)
QVK_JSON_KIND_TEST(IsInt, rapidjson_value_is_int)
QVK_JSON_KIND_TEST(IsUint, rapidjson_value_is_uint)
QVK_JSON_KIND_TEST(IsInt64, rapidjson_value_is_int64)
QVK_JSON_KIND_TEST(IsUint64, rapidjson_value_is_uint64)
QVK_JSON_KIND_TEST(IsDouble, rapidjson_value_is_double)
QVK_JSON_KIND_TEST(IsString, rapidjson_value_is_string)
QVK_JSON_KIND_TEST(IsLosslessDouble, rapidjson_value_is_lossless_double)
QVK_JSON_KIND_TEST(IsFloat, rapidjson_value_is_float)
QVK_JSON_KIND_TEST(IsLosslessFloat, rapidjson_value_is_lossless_float)
#undef QVK_JSON_KIND_TEST

JsonValue JsonValue::SetNull() {
  // The returned view wraps whatever handle the library reports, and is empty when this view is.
  return JsonValue(CallOr<&Api::rapidjson_value_set_null>(JsonHandle{}, handle_));
}

bool JsonValue::GetBool() const {
  return CallOr<&Api::rapidjson_value_get_bool>(false, handle_);
}

JsonValue JsonValue::SetBool(bool b) {
  return JsonValue(CallOr<&Api::rapidjson_value_set_bool>(JsonHandle{}, handle_, b));
}

JsonValue JsonValue::SetObject() {
  return JsonValue(CallOr<&Api::rapidjson_value_set_object>(JsonHandle{}, handle_));
}

int JsonValue::GetMemberCount() const {
  return CallOr<&Api::rapidjson_value_get_member_count>(0, handle_);
}

bool JsonValue::IsObjectEmpty() const {
  return CallOr<&Api::rapidjson_value_is_object_empty>(false, handle_);
}

int JsonValue::GetMembers(std::vector<std::string>* names, std::vector<JsonHandle>* values,
                          bool raw) const {
  // Returning before the vectors are touched is what leaves the caller's arrays unchanged for an
  // empty view.
  if (handle_ == nullptr) return 0;
  // The member count names an array's size too; the members themselves say
  // how many there are.
  size_t capacity = CallOr<&Api::rapidjson_value_get_member_count>(size_t{0}, handle_);
  // Both scratch arrays are sized from the member count, so the library is told it may fill at
  // most capacity entries.
  std::vector<const char*> rawNames(capacity);
  std::vector<JsonHandle> handles(capacity);
  size_t count = CallOr<&Api::rapidjson_value_get_members>(size_t{0}, handle_, rawNames.data(),
                                                           handles.data(), capacity);
  // Clamping keeps the loop and the assign below inside the scratch arrays even if the library
  // reports more; with capacity 3 and a reported 5, three entries are copied and 3 is returned.
  count = std::min(count, capacity);
  if (names) {
    names->clear();
    names->reserve(count);
    // A null name pointer becomes an empty string instead of reaching strlen.
    for (size_t i = 0; i < count; ++i)
      names->push_back(detail::FromUtf8(rawNames[i], rawNames[i] ? strlen(rawNames[i]) : 0, raw));
  }
  // values is replaced, not appended to, matching the clear of names above.
  if (values) values->assign(handles.begin(), handles.begin() + static_cast<long>(count));
  return static_cast<int>(count);
}

bool JsonValue::HasMember(std::string_view name, bool raw) const {
  if (handle_ == nullptr) return false;
  // Names are compared in UTF-8, so with raw false a code page 936 name is converted first.
  Utf8Arg n(name, raw);
  return CallOr<&Api::rapidjson_value_has_member>(false, handle_, n.data(), n.size());
}

JsonValue JsonValue::FindMember(std::string_view name, bool raw) const {
  if (handle_ == nullptr) return {};
  Utf8Arg n(name, raw);
  return JsonValue(
      CallOr<&Api::rapidjson_value_find_member>(JsonHandle{}, handle_, n.data(), n.size()));
}

JsonValue JsonValue::AddMember(std::string_view name, const JsonValue& value, JsonHandle allocator,
                               bool raw) {
  return AddNamed<&Api::rapidjson_value_add_member>(handle_, name, raw, value.handle_, allocator);
}

JsonValue JsonValue::AddMemberNull(std::string_view name, JsonHandle allocator, bool raw) {
  return AddNamed<&Api::rapidjson_value_add_member_null>(handle_, name, raw, allocator);
}

JsonValue JsonValue::AddMemberBool(std::string_view name, bool b, JsonHandle allocator, bool raw) {
  return AddNamed<&Api::rapidjson_value_add_member_bool>(handle_, name, raw, b, allocator);
}

JsonValue JsonValue::AddMemberInt(std::string_view name, int i, JsonHandle allocator, bool raw) {
  return AddNamed<&Api::rapidjson_value_add_member_int>(handle_, name, raw, i, allocator);
}

JsonValue JsonValue::AddMemberInt64(std::string_view name, std::int64_t i, JsonHandle allocator,
                                    bool raw) {
  return AddNamed<&Api::rapidjson_value_add_member_int64>(handle_, name, raw, i, allocator);
}

JsonValue JsonValue::AddMemberFloat(std::string_view name, float f, JsonHandle allocator,
                                    bool raw) {
  return AddNamed<&Api::rapidjson_value_add_member_float>(handle_, name, raw, f, allocator);
}

JsonValue JsonValue::AddMemberDouble(std::string_view name, double d, JsonHandle allocator,
                                     bool raw) {
  return AddNamed<&Api::rapidjson_value_add_member_double>(handle_, name, raw, d, allocator);
}

JsonValue JsonValue::AddMemberString(std::string_view name, std::string_view text,
                                     JsonHandle allocator, bool raw) {
  // Checked here as well as in AddNamed, so an empty view does not pay for converting the text.
  if (handle_ == nullptr) return {};
  // t must outlive the AddNamed call because its bytes are passed through as arguments; name and
  // text are converted independently, each under the same raw flag.
  Utf8Arg t(text, raw);
  return AddNamed<&Api::rapidjson_value_add_member_string>(handle_, name, raw, t.data(), t.size(),
                                                           allocator);
}

JsonValue JsonValue::AddMemberArray(std::string_view name, JsonHandle allocator, bool raw) {
  return AddNamed<&Api::rapidjson_value_add_member_array>(handle_, name, raw, allocator);
}

JsonValue JsonValue::AddMemberObject(std::string_view name, JsonHandle allocator, bool raw) {
  return AddNamed<&Api::rapidjson_value_add_member_object>(handle_, name, raw, allocator);
}

void JsonValue::RemoveAllMembers() {
  CallIf<&Api::rapidjson_value_remove_all_members>(handle_);
}

bool JsonValue::RemoveMember(std::string_view name, bool raw) {
  if (handle_ == nullptr) return false;
  Utf8Arg n(name, raw);
  return CallOr<&Api::rapidjson_value_remove_member>(false, handle_, n.data(), n.size());
}

bool JsonValue::EraseMember(std::string_view name, bool raw) {
  if (handle_ == nullptr) return false;
  Utf8Arg n(name, raw);
  return CallOr<&Api::rapidjson_value_erase_member>(false, handle_, n.data(), n.size());
}

JsonValue JsonValue::SetArray() {
  return JsonValue(CallOr<&Api::rapidjson_value_set_array>(JsonHandle{}, handle_));
}

int JsonValue::GetSize() const {
  return CallOr<&Api::rapidjson_value_get_size>(0, handle_);
}

bool JsonValue::IsEmpty() const {
  return CallOr<&Api::rapidjson_value_is_empty>(false, handle_);
}

void JsonValue::Clear() {
  CallIf<&Api::rapidjson_value_clear>(handle_);
}

JsonValue JsonValue::GetAt(int position) const {
  // The int position is widened to 64 bits for the library call, with no range check here.
  return JsonValue(CallOr<&Api::rapidjson_value_get_at>(JsonHandle{}, handle_,
                                                        static_cast<std::int64_t>(position)));
}

JsonValue JsonValue::PushBack(const JsonValue& value, JsonHandle allocator) {
  return JsonValue(
      CallOr<&Api::rapidjson_value_pushback>(JsonHandle{}, handle_, value.handle_, allocator));
}

JsonValue JsonValue::PushBackNull(JsonHandle allocator) {
  return JsonValue(CallOr<&Api::rapidjson_value_pushback_null>(JsonHandle{}, handle_, allocator));
}

JsonValue JsonValue::PushBackBool(bool b, JsonHandle allocator) {
  return JsonValue(
      CallOr<&Api::rapidjson_value_pushback_bool>(JsonHandle{}, handle_, b, allocator));
}

JsonValue JsonValue::PushBackInt(int i, JsonHandle allocator) {
  return JsonValue(CallOr<&Api::rapidjson_value_pushback_int>(JsonHandle{}, handle_, i, allocator));
}

JsonValue JsonValue::PushBackInt64(std::int64_t i, JsonHandle allocator) {
  return JsonValue(
      CallOr<&Api::rapidjson_value_pushback_int64>(JsonHandle{}, handle_, i, allocator));
}

JsonValue JsonValue::PushBackFloat(float f, JsonHandle allocator) {
  return JsonValue(
      CallOr<&Api::rapidjson_value_pushback_float>(JsonHandle{}, handle_, f, allocator));
}

JsonValue JsonValue::PushBackDouble(double d, JsonHandle allocator) {
  return JsonValue(
      CallOr<&Api::rapidjson_value_pushback_double>(JsonHandle{}, handle_, d, allocator));
}

JsonValue JsonValue::PushBackString(std::string_view text, JsonHandle allocator, bool raw) {
  // Returning early skips the text conversion for an empty view.
  if (handle_ == nullptr) return {};
  Utf8Arg t(text, raw);
  return JsonValue(CallOr<&Api::rapidjson_value_pushback_string>(JsonHandle{}, handle_, t.data(),
                                                                 t.size(), allocator));
}

JsonValue JsonValue::PushBackObject(JsonHandle allocator) {
  return JsonValue(CallOr<&Api::rapidjson_value_pushback_object>(JsonHandle{}, handle_, allocator));
}

JsonValue JsonValue::PushBackArray(JsonHandle allocator) {
  return JsonValue(CallOr<&Api::rapidjson_value_pushback_array>(JsonHandle{}, handle_, allocator));
}

JsonValue JsonValue::PopBack() {
  return JsonValue(CallOr<&Api::rapidjson_value_popback>(JsonHandle{}, handle_));
}

JsonValue JsonValue::Erase(int position, int count) {
  // Both position and count are widened to 64 bits; a count of 0 reaches the library unchanged.
  return JsonValue(CallOr<&Api::rapidjson_value_erase>(JsonHandle{}, handle_,
                                                       static_cast<std::int64_t>(position),
                                                       static_cast<std::int64_t>(count)));
}

int JsonValue::GetInt() const {
  return CallOr<&Api::rapidjson_value_get_int>(0, handle_);
}

std::int64_t JsonValue::GetInt64() const {
  return CallOr<&Api::rapidjson_value_get_int64>(std::int64_t{0}, handle_);
}

double JsonValue::GetDouble() const {
  return CallOr<&Api::rapidjson_value_get_double>(0.0, handle_);
}

float JsonValue::GetFloat() const {
  return CallOr<&Api::rapidjson_value_get_float>(0.0f, handle_);
}

JsonValue JsonValue::SetInt(int i) {
  return JsonValue(CallOr<&Api::rapidjson_value_set_int>(JsonHandle{}, handle_, i));
}

JsonValue JsonValue::SetInt64(std::int64_t i) {
  return JsonValue(CallOr<&Api::rapidjson_value_set_int64>(JsonHandle{}, handle_, i));
}

JsonValue JsonValue::SetDouble(double d) {
  return JsonValue(CallOr<&Api::rapidjson_value_set_double>(JsonHandle{}, handle_, d));
}

JsonValue JsonValue::SetFloat(float f) {
  return JsonValue(CallOr<&Api::rapidjson_value_set_float>(JsonHandle{}, handle_, f));
}

std::string JsonValue::GetString(bool raw) const {
  // length starts at 0, so a call that never runs leaves FromUtf8 an empty range; a null bytes
  // pointer also gives empty text.
  size_t length = 0;
  const char* bytes =
      CallOr<&Api::rapidjson_value_get_string>(static_cast<const char*>(nullptr), handle_, &length);
  return detail::FromUtf8(bytes, length, raw);
}

JsonValue JsonValue::SetString(std::string_view text, JsonHandle allocator, bool raw) {
  if (handle_ == nullptr) return {};
  // As in PushBackString, the early return avoids a conversion, and t must last through the call
  // below.
  Utf8Arg t(text, raw);
  return JsonValue(CallOr<&Api::rapidjson_value_set_string>(JsonHandle{}, handle_, t.data(),
                                                            t.size(), allocator));
}

JsonValue JsonValue::Swap(const JsonValue& other) {
  return JsonValue(CallOr<&Api::rapidjson_value_swap>(JsonHandle{}, handle_, other.handle_));
}

JsonValue JsonValue::CopyFrom(const JsonValue& source, JsonHandle allocator) {
  return JsonValue(
      CallOr<&Api::rapidjson_value_copy>(JsonHandle{}, handle_, source.handle_, allocator));
}

bool JsonValue::Accept(JsonWriter& writer) const {
  // The writer's handle is passed, so the events go to whatever buffer that writer is bound to at
  // this moment.
  return CallOr<&Api::rapidjson_value_accept>(false, handle_, writer.GetHandle());
}

std::string JsonValue::ToText(bool raw) const {
  if (handle_ == nullptr) return {};
  const RapidJsonApi& api = detail::RapidJson();
  // Every function needed is checked up front, so a missing one cannot leave a created buffer or
  // writer behind.
  if (!api.rapidjson_string_buffer_create || !api.rapidjson_string_buffer_destory ||
      !api.rapidjson_writer_create || !api.rapidjson_writer_destory ||
      !api.rapidjson_value_accept || !api.rapidjson_string_buffer_get_string ||
      !api.rapidjson_string_buffer_get_size)
    return {};
  // 0 asks for the default initial capacity.
  JsonHandle buffer = api.rapidjson_string_buffer_create(0);
  if (buffer == nullptr) return {};
  // The writer is bound to this buffer with the default depth reserve.
  JsonHandle writer = api.rapidjson_writer_create(buffer, 0);
  if (writer == nullptr) {
    // Only the buffer exists at this point, and it is freed before the early return.
    api.rapidjson_string_buffer_destory(buffer);
    return {};
  }
  std::string text;
  // A failed Accept leaves text empty, so no part of a failed serialization is returned.
  if (api.rapidjson_value_accept(handle_, writer)) {
    const char* bytes = api.rapidjson_string_buffer_get_string(buffer);
    // The bytes are copied into text here, before the buffer that holds them is destroyed below.
    text = detail::FromUtf8(bytes, api.rapidjson_string_buffer_get_size(buffer), raw);
  }
  // The writer goes first because it is bound to the buffer.
  api.rapidjson_writer_destory(writer);
  api.rapidjson_string_buffer_destory(buffer);
  return text;
}

}  // namespace foundation
