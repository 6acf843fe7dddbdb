// A JSON document over RapidJSON.so. The object owns its document: every value
// reached from it (views, members, elements) is freed with it, so views must
// not outlive it. As a JsonValue it acts on the document's root value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/json/json_value.h"

namespace foundation {

class JsonDocument : public JsonValue {
 public:
  JsonDocument() = default;
  ~JsonDocument();
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;
  JsonDocument(JsonDocument&& other) noexcept;
  JsonDocument& operator=(JsonDocument&& other) noexcept;

  // A new empty document (a document held before is destroyed first).
  bool Create();
  void Destroy();

  // Replaces the content with the parsed text (creating the document when
  // none is held). On an error the root is null and the error is kept for
  // GetParseError and GetErrorOffset.
  bool Parse(std::string_view text, bool raw = false);
  // Parses UTF-8 in place: the document then refers into `text`, which must
  // stay alive and unchanged while the document is used.
  bool ParseInsitu(std::string& text);
  int GetParseError() const;            // RapidJSON's code, 0 for none; 1 when empty
  std::int64_t GetErrorOffset() const;  // byte offset; -1 when empty
  JsonHandle GetAllocator() const;

  // JSON Pointer (RFC 6901) access.
  // The value at `pointer`, made with every missing container on the way (a
  // new final value is null).
  JsonValue CreateValueByPointer(std::string_view pointer, bool raw = false);
  // Empty view when the pointer does not resolve or is not valid; then the
  // position of the first unresolved token goes to `unresolvedTokenIndex`.
  JsonValue GetValueByPointer(std::string_view pointer, bool raw = false,
                              int* unresolvedTokenIndex = nullptr) const;
  // The value at `pointer`; when missing it is created as a deep copy of
  // `defaultValue`.
  JsonValue GetValueByPointerWithDefault(std::string_view pointer, const JsonValue& defaultValue,
                                         bool raw = false);
};

}  // namespace foundation
