/*
 * Owns one document handle of the RapidJSON layer reached through detail::RapidJson() and forwards
 * parsing and pointer lookups to it. The handle lives in the JsonValue base; Create makes it,
 * Destroy frees it, and moves hand it over, leaving the source null. Parse and ParseInsitu create
 * a document on first use, while the pointer methods return an empty JsonValue when there is none.
 */
#include "foundation/json/json_document.h"

#include <limits>
#include <utility>

#include "foundation/json/rapidjson_api.h"

namespace foundation {

using detail::CallOr;
using detail::Utf8Arg;
using Api = detail::RapidJsonApi;

JsonDocument::~JsonDocument() {
  Destroy();
}

// The source is left without a handle, so its destructor's Destroy frees nothing.
JsonDocument::JsonDocument(JsonDocument&& other) noexcept
    : JsonValue(std::exchange(other.handle_, nullptr)) {}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  if (this != &other) {
    // Frees the document held before taking the other's. Self-move is skipped so that the handle
    // is not freed and then kept.
    Destroy();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

bool JsonDocument::Create() {
  Destroy();  // a document held before would otherwise be lost
  // If the layer lacks the function, the handle stays null and Create reports false.
  auto fn = detail::RapidJson().rapidjson_docment_create;
  handle_ = fn ? fn() : nullptr;
  return handle_ != nullptr;
}

void JsonDocument::Destroy() {
  // The layer ignores a null handle, so it is called either way.
  auto fn = detail::RapidJson().rapidjson_docment_destory;
  if (fn) fn(handle_);
  handle_ = nullptr;
}

bool JsonDocument::Parse(std::string_view text, bool raw) {
  // A document is created on the first parse; an existing one is reused and parsed again by the
  // layer.
  if (handle_ == nullptr && !Create()) return false;
  Utf8Arg t(text, raw);
  return CallOr<&Api::rapidjson_docment_parse>(false, handle_, t.data(), t.size());
}

bool JsonDocument::ParseInsitu(std::string& text) {
  if (handle_ == nullptr && !Create()) return false;
  // No size goes with the buffer, so the layer reads up to the string's terminating null. The text
  // is passed without Utf8Arg conversion, and RapidJSON's in-situ parse rewrites the buffer in
  // place.
  return CallOr<&Api::rapidjson_docment_parse_insitu>(false, handle_, text.data());
}

int JsonDocument::GetParseError() const {
  // When the call cannot be made, 1 is reported, so a missing layer or document never reads as
  // error code 0, which means no error.
  return CallOr<&Api::rapidjson_docment_get_parse_error>(1, handle_);
}

std::int64_t JsonDocument::GetErrorOffset() const {
  return CallOr<&Api::rapidjson_docment_get_error_offset>(std::int64_t{-1}, handle_);
}

JsonHandle JsonDocument::GetAllocator() const {
  return CallOr<&Api::rapidjson_docment_get_allocator>(JsonHandle{}, handle_);
}

JsonValue JsonDocument::CreateValueByPointer(std::string_view pointer, bool raw) {
  // Unlike Parse, the pointer methods do not create a document; without one they return an empty
  // JsonValue.
  if (handle_ == nullptr) return {};
  Utf8Arg p(pointer, raw);
  return JsonValue(CallOr<&Api::rapidjson_create_value_by_pointer_string>(JsonHandle{}, handle_,
                                                                          p.data(), p.size()));
}

JsonValue JsonDocument::GetValueByPointer(std::string_view pointer, bool raw,
                                          int* unresolvedTokenIndex) const {
  if (handle_ == nullptr) return {};
  Utf8Arg p(pointer, raw);
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  // unresolved starts at the largest size_t, so the caller's index is written only when the layer
  // reports a token. It stays untouched when the pointer fully resolves or when no index is asked
  // for.
  size_t unresolved = kNone;
  JsonValue found(CallOr<&Api::rapidjson_get_value_by_pointer_string>(
      JsonHandle{}, handle_, p.data(), p.size(), unresolvedTokenIndex ? &unresolved : nullptr));
  if (unresolvedTokenIndex && unresolved != kNone)
    *unresolvedTokenIndex = static_cast<int>(unresolved);
  return found;
}

JsonValue JsonDocument::GetValueByPointerWithDefault(std::string_view pointer,
                                                     const JsonValue& defaultValue, bool raw) {
  if (handle_ == nullptr) return {};
  Utf8Arg p(pointer, raw);
  return JsonValue(CallOr<&Api::rapidjson_get_value_by_pointer_with_default_string>(
      JsonHandle{}, handle_, p.data(), p.size(), defaultValue.GetHandle()));
}

}  // namespace foundation
