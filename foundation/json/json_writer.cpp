/*
 * Forwards each writer event to the RapidJSON.so function of the same purpose with handle_, with
 * false as the neutral result. Texts taken from callers in RawValue, String and Key go through
 * Utf8Arg, which turns code page 936 into UTF-8 unless raw is set. RawNumber passes its bytes
 * unconverted. The buffer is reached only through the handle it gave at Create or Reset.
 */
#include "foundation/json/json_writer.h"

#include "foundation/json/rapidjson_api.h"

namespace foundation {

using detail::CallIf;
using detail::CallOr;
using detail::Utf8Arg;
using Api = detail::RapidJsonApi;

JsonWriter::~JsonWriter() {
  Destroy();
}

bool JsonWriter::Create(JsonStringBuffer& buffer, int depth) {
  // An earlier writer is destroyed first so a second Create does not leak it.
  Destroy();
  auto fn = detail::RapidJson().rapidjson_writer_create;
  // A depth of 0 or below is passed as 0, the library's default reserve.
  handle_ = fn ? fn(buffer.GetHandle(), depth > 0 ? static_cast<size_t>(depth) : 0) : nullptr;
  return handle_ != nullptr;
}

void JsonWriter::Destroy() {
  CallIf<&Api::rapidjson_writer_destory>(handle_);
  handle_ = nullptr;
}

void JsonWriter::Reset(JsonStringBuffer& buffer) {
  CallIf<&Api::rapidjson_writer_reset>(handle_, buffer.GetHandle());
}

bool JsonWriter::IsComplete() const {
  return CallOr<&Api::rapidjson_writer_is_complete>(false, handle_);
}

int JsonWriter::GetMaxDecimalPlaces() const {
  return CallOr<&Api::rapidjson_writer_get_max_decimal_places>(0, handle_);
}

void JsonWriter::SetMaxDecimalPlaces(int places) {
  CallIf<&Api::rapidjson_writer_set_max_decimal_places>(handle_, places);
}

bool JsonWriter::RawValue(std::string_view json, int kind, bool raw) {
  if (handle_ == nullptr) return false;
  // j must stay alive through the call below, since its data may live in its own converted copy.
  Utf8Arg j(json, raw);
  return CallOr<&Api::rapidjson_writer_rawvalue>(false, handle_, j.data(), j.size(), kind);
}

void JsonWriter::Flush() {
  CallIf<&Api::rapidjson_writer_flush>(handle_);
}

bool JsonWriter::Null() {
  return CallOr<&Api::rapidjson_writer_null>(false, handle_);
}

bool JsonWriter::Bool(bool b) {
  return CallOr<&Api::rapidjson_writer_bool>(false, handle_, b);
}

bool JsonWriter::Int(int i) {
  return CallOr<&Api::rapidjson_writer_int>(false, handle_, i);
}

bool JsonWriter::Int64(std::int64_t i) {
  return CallOr<&Api::rapidjson_writer_int64>(false, handle_, i);
}

bool JsonWriter::Double(double d) {
  return CallOr<&Api::rapidjson_writer_double>(false, handle_, d);
}

bool JsonWriter::RawNumber(std::string_view number) {
  // Unlike String, the number text goes out as given, with no code page conversion and no
  // empty-writer check here.
  return CallOr<&Api::rapidjson_writer_rawnumber>(false, handle_, number.data(), number.size(),
                                                  true);
}

bool JsonWriter::String(std::string_view text, bool raw) {
  if (handle_ == nullptr) return false;
  Utf8Arg t(text, raw);
  return CallOr<&Api::rapidjson_writer_string>(false, handle_, t.data(), t.size(), true);
}

bool JsonWriter::StartObject() {
  return CallOr<&Api::rapidjson_writer_startobject>(false, handle_);
}

bool JsonWriter::Key(std::string_view name, bool raw) {
  if (handle_ == nullptr) return false;
  Utf8Arg n(name, raw);
  return CallOr<&Api::rapidjson_writer_key>(false, handle_, n.data(), n.size(), true);
}

bool JsonWriter::EndObject(int memberCount) {
  // Negative counts are clamped to 0 before the cast to size_t, which would otherwise turn them
  // into huge values.
  return CallOr<&Api::rapidjson_writer_endobject>(
      false, handle_, static_cast<size_t>(memberCount > 0 ? memberCount : 0));
}

bool JsonWriter::StartArray() {
  return CallOr<&Api::rapidjson_writer_startarray>(false, handle_);
}

bool JsonWriter::EndArray(int elementCount) {
  return CallOr<&Api::rapidjson_writer_endarray>(
      false, handle_, static_cast<size_t>(elementCount > 0 ? elementCount : 0));
}

}  // namespace foundation
