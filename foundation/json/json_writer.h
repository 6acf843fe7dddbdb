// Writes compact JSON event by event into a JsonStringBuffer, over
// RapidJSON.so. The object owns its writer but not the buffer, which must
// outlive it (or be rebound with Reset). An event out of order (a value where
// a name is expected, an end without its start, a second top-level value
// before Reset) is refused with false and writes nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_value.h"

namespace foundation {

class JsonWriter {
 public:
  JsonWriter() = default;
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // A new writer into `buffer` (a writer held before is destroyed first);
  // `depth` reserves nesting levels, 0 the default.
  bool Create(JsonStringBuffer& buffer, int depth = 0);
  void Destroy();
  JsonHandle GetHandle() const { return handle_; }

  // Forgets the state and writes into `buffer` from now on.
  void Reset(JsonStringBuffer& buffer);
  bool IsComplete() const;  // one whole top-level value was written
  int GetMaxDecimalPlaces() const;
  void SetMaxDecimalPlaces(int places);  // 1 or more; other values are ignored

  // `json` written unchanged as one value of `kind` (JsonValueKind).
  bool RawValue(std::string_view json, int kind, bool raw = false);
  void Flush();
  bool Null();
  bool Bool(bool b);
  bool Int(int i);
  bool Int64(std::int64_t i);
  bool Double(double d);                    // finite numbers only
  bool RawNumber(std::string_view number);  // written as given, unconverted
  bool String(std::string_view text, bool raw = false);
  bool StartObject();
  bool Key(std::string_view name, bool raw = false);
  bool EndObject(int memberCount = 0);  // the counts do not change the text
  bool StartArray();
  bool EndArray(int elementCount = 0);

 private:
  JsonHandle handle_ = nullptr;
};

}  // namespace foundation
