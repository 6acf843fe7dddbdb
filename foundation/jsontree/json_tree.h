// JsonTree: a handle holding one counted reference to a node of the JSON tree.
// Every operation names the value it works on by a path read from the handle's
// root ("messages[0].role"; empty: the root itself). Each exists in a code
// page 936 form and a W form (UTF-16); both share one implementation and
// differ only in how texts cross. A W text ends at its first NUL unit.
//
// Copies of a handle share the tree: a change through one is seen through the
// other. Handles that find a value share it too and keep it alive after it
// has left the tree. A handle and its tree are used by one thread at a time;
// only the node counts are atomic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/jsontree/counted.h"
#include "foundation/jsontree/json_node.h"

namespace foundation {

class JsonTree {
 public:
  JsonTree() = default;

  // --- Documents and the root ---

  // Replaces the root by a new empty object and, when a text is given, parses
  // it into it. True when the parse succeeded (or no text was given).
  // `resultCode` receives the parser's code, `errorPosition` the failing unit.
  bool CreateOrParse(std::string_view text = {}, bool decodeUnicodeEscapes = false,
                     bool containersOnly = false, int32_t* resultCode = nullptr,
                     int32_t* errorPosition = nullptr);
  bool CreateOrParseW(std::u16string_view text = {}, bool decodeUnicodeEscapes = false,
                      bool containersOnly = false, int32_t* resultCode = nullptr,
                      int32_t* errorPosition = nullptr);
  // Drops the root reference; the handle becomes empty.
  void Reset();
  // With `addReference` the caller receives a reference it must release.
  JsonNode* GetRootNode(bool addReference = false) const;
  // Ignores none. Takes a new reference when `addReference` is 1; any other
  // value adopts the caller's reference.
  void SetRootNode(JsonNode* node, int32_t addReference = 1);

  // New values that belong to no container; this handle is not changed.
  JsonTree NewObject() const;
  JsonTree NewArray() const;
  JsonTree NewNull() const;
  JsonTree NewBool(bool value) const;
  JsonTree NewStringW(std::u16string_view text) const;
  JsonTree NewString(std::string_view text) const;
  JsonTree NewDouble(double value) const;
  JsonTree NewInt64(int64_t value) const;

  // Parses into the existing root (a new object root for an empty handle), so
  // handles sharing the root see the new content. True when the code is 0.
  bool ParseW(std::u16string_view text, bool decodeUnicodeEscapes = false,
              bool containersOnly = false, int32_t* resultCode = nullptr,
              int32_t* errorPosition = nullptr);
  bool Parse(std::string_view text, bool decodeUnicodeEscapes = false, bool containersOnly = false,
             int32_t* resultCode = nullptr, int32_t* errorPosition = nullptr);
  bool ParseUtf8(std::string_view text, bool decodeUnicodeEscapes = false,
                 bool containersOnly = false, int32_t* resultCode = nullptr,
                 int32_t* errorPosition = nullptr);

  // The JSON text of the value at the path; empty when it is missing.
  // Capacity is the writer's first buffer in bytes (0 or less: 1024).
  std::u16string ToTextW(std::u16string_view path = {}, bool pretty = false, bool escape = true,
                         int32_t capacity = 1024) const;
  std::string ToText(std::string_view path = {}, bool pretty = false, bool escape = true,
                     int32_t capacity = 1024) const;
  // Path and result in UTF-8.
  std::string ToTextUtf8(std::string_view path = {}, bool pretty = false, bool escape = true,
                         int32_t capacity = 1024) const;

  // --- Inspecting a value (nothing is created) ---

  // The JsonKind number; -1 when missing (as for a raw value).
  int32_t KindOf(std::string_view path = {}) const;
  int32_t KindOfW(std::u16string_view path = {}) const;
  // A handle sharing the container that holds the value; empty for a value
  // without container and a missing one.
  JsonTree Parent(std::string_view path = {}) const;
  JsonTree ParentW(std::u16string_view path = {}) const;
  // Members of an object or items of an array; 0 otherwise.
  int32_t Count(std::string_view path = {}) const;
  int32_t CountW(std::u16string_view path = {}) const;
  // Takes this handle's root out of the container that holds it; the handle
  // keeps it alive as an unattached value.
  void Detach();

 private:
  static JsonTree Holding(JsonNode* node);  // adopts a new node's reference
  static JsonTree Sharing(JsonNode* node);  // takes a new reference
  JsonNode* Find(std::u16string_view path) const;
  JsonNode* Build(std::u16string_view path);
  bool CreateOrParseWide(std::u16string_view text, bool decode, bool containersOnly,
                         int32_t* resultCode, int32_t* errorPosition);
  bool ParseWide(std::u16string_view text, bool decode, bool containersOnly, int32_t* resultCode,
                 int32_t* errorPosition);

  CountedRef<JsonNode> root_;
};

}  // namespace foundation
