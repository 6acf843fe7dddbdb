/*
 * Forwards each buffer operation to the RapidJSON.so function of the same purpose, passing
 * handle_, with the CallOr calls naming a neutral result (null, 0) as their first argument. Only
 * Create and Destroy change handle_. A JsonWriter created over this buffer therefore keeps the old
 * handle after a later Create or Destroy until it is rebound with Reset.
 */
#include "foundation/json/json_string_buffer.h"

#include "foundation/json/rapidjson_api.h"

namespace foundation {

using detail::CallIf;
using detail::CallOr;
using Api = detail::RapidJsonApi;

JsonStringBuffer::~JsonStringBuffer() {
  Destroy();
}

bool JsonStringBuffer::Create(std::size_t initialCapacity) {
  // Destroying first keeps a second Create from leaking the earlier buffer.
  Destroy();
  auto fn = detail::RapidJson().rapidjson_string_buffer_create;
  // When the library lacks the create function, handle_ stays null and Create reports false.
  handle_ = fn ? fn(initialCapacity) : nullptr;
  return handle_ != nullptr;
}

void JsonStringBuffer::Destroy() {
  CallIf<&Api::rapidjson_string_buffer_destory>(handle_);
  // Nulling the handle makes a repeated Destroy, and the destructor after it, do nothing more.
  handle_ = nullptr;
}

void JsonStringBuffer::Put(char byte) {
  CallIf<&Api::rapidjson_string_buffer_put>(handle_, byte);
}

void JsonStringBuffer::PutUnsafe(char byte) {
  CallIf<&Api::rapidjson_string_buffer_putunsafe>(handle_, byte);
}

void JsonStringBuffer::Flush() {
  CallIf<&Api::rapidjson_string_buffer_flush>(handle_);
}

void JsonStringBuffer::Clear() {
  CallIf<&Api::rapidjson_string_buffer_clear>(handle_);
}

void JsonStringBuffer::ShrinkToFit() {
  CallIf<&Api::rapidjson_string_buffer_shrink_to_fit>(handle_);
}

void JsonStringBuffer::Reserve(std::size_t count) {
  CallIf<&Api::rapidjson_string_buffer_reserve>(handle_, count);
}

char* JsonStringBuffer::Push(std::size_t count) {
  return CallOr<&Api::rapidjson_string_buffer_push>(static_cast<char*>(nullptr), handle_, count);
}

char* JsonStringBuffer::PushUnsafe(std::size_t count) {
  return CallOr<&Api::rapidjson_string_buffer_pushunsafe>(static_cast<char*>(nullptr), handle_,
                                                          count);
}

void JsonStringBuffer::Pop(std::size_t count) {
  CallIf<&Api::rapidjson_string_buffer_pop>(handle_, count);
}

std::string JsonStringBuffer::GetString(bool raw) const {
  const char* bytes =
      CallOr<&Api::rapidjson_string_buffer_get_string>(static_cast<const char*>(nullptr), handle_);
  // The byte count comes from GetSize rather than from a terminator, and is read only when bytes
  // were given.
  return detail::FromUtf8(bytes, bytes ? GetSize() : 0, raw);
}

std::size_t JsonStringBuffer::GetSize() const {
  return CallOr<&Api::rapidjson_string_buffer_get_size>(std::size_t{0}, handle_);
}

std::size_t JsonStringBuffer::GetLength() const {
  return CallOr<&Api::rapidjson_string_buffer_get_length>(std::size_t{0}, handle_);
}

}  // namespace foundation
