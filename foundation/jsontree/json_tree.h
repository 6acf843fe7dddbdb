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
#include "foundation/jsontree/json_copy.h"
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

  // --- Reading values (nothing is created) ---

  // True when the path names a value; false for the empty path.
  bool ExistsW(std::u16string_view path) const;
  bool Exists(std::string_view path) const;
  // A handle sharing the member of that name of the object at the path.
  JsonTree GetMember(std::string_view path, std::string_view name) const;
  JsonTree GetMemberW(std::u16string_view path, std::u16string_view name) const;
  // A handle sharing the array's item, or the object's member at that position.
  JsonTree GetAt(std::string_view path, int32_t index) const;
  JsonTree GetAtW(std::u16string_view path, int32_t index) const;
  // The name under which the value is held in its object; empty otherwise.
  std::u16string KeyOfW(std::u16string_view path = {}) const;
  std::string KeyOf(std::string_view path = {}) const;

  // Literal of a number, Bool, Null or raw value; empty otherwise.
  std::string GetLiteral(std::string_view path = {}) const;
  std::u16string GetLiteralW(std::u16string_view path = {}) const;
  // A string's text, or the literal of a number or Bool; empty otherwise.
  std::string GetString(std::string_view path = {}) const;
  std::u16string GetStringW(std::u16string_view path = {}) const;
  // Double: |value| > 1e-7; Int64 and Bool: not zero; anything else false.
  bool GetBoolW(std::u16string_view path = {}) const;
  bool GetBool(std::string_view path = {}) const;
  // Numbers convert; a string is read as atof reads it; others give 0.
  double GetDoubleW(std::u16string_view path = {}) const;
  double GetDouble(std::string_view path = {}) const;
  // Doubles truncate toward zero; a string is read as _wtoi64 reads it.
  int64_t GetInt64W(std::u16string_view path = {}) const;
  int64_t GetInt64(std::string_view path = {}) const;
  // The low 32 bits; a string is read as StrToIntW reads it.
  int32_t GetIntW(std::u16string_view path = {}) const;
  int32_t GetInt(std::string_view path = {}) const;

  // For an object: replaces `names` by its member names in order and answers
  // their count. Otherwise 0, and `names` stays as it was.
  int32_t GetMemberNamesW(std::u16string_view path, std::vector<std::u16string>& names) const;
  int32_t GetMemberNames(std::string_view path, std::vector<std::string>& names) const;
  // For an object or array with children: replaces `children` by handles
  // sharing them and answers their count. Otherwise 0, `children` untouched.
  int32_t GetChildrenW(std::u16string_view path, std::vector<JsonTree>& children) const;
  int32_t GetChildren(std::string_view path, std::vector<JsonTree>& children) const;

  // --- Changing values (paths are built as needed) ---

  // A handle sharing the value at the path, built if needed.
  JsonTree GetOrCreate(std::string_view path);
  JsonTree GetOrCreateW(std::u16string_view path);
  // An object (array) stays with its content; any other value becomes empty.
  bool SetObject(std::string_view path = {});
  bool SetObjectW(std::u16string_view path = {});
  bool SetArray(std::string_view path = {});
  bool SetArrayW(std::u16string_view path = {});
  // Each replaces the value and its literal; false only when the path cannot
  // be built.
  bool SetString(std::string_view path, std::string_view text);
  bool SetStringW(std::u16string_view path, std::u16string_view text);
  bool SetNullW(std::u16string_view path = {});
  bool SetNull(std::string_view path = {});
  bool SetBoolW(std::u16string_view path, bool value);
  bool SetBool(std::string_view path, bool value);
  bool SetDoubleW(std::u16string_view path, double value);
  bool SetDouble(std::string_view path, double value);
  bool SetInt64W(std::u16string_view path, int64_t value);
  bool SetInt64(std::string_view path, int64_t value);
  bool SetIntW(std::u16string_view path, int32_t value);
  bool SetInt(std::string_view path, int32_t value);

  // The stores below put a deep copy of `source`'s root in place, so a handle
  // may store its own tree into itself. An empty source stores nothing (false).
  // Stores the copy under `name` in the object at the path (in place of a
  // member of that name, else last).
  bool SetMember(std::string_view path, std::string_view name, const JsonTree& source);
  bool SetMemberW(std::u16string_view path, std::u16string_view name, const JsonTree& source);
  bool Append(std::string_view path, const JsonTree& source);
  bool AppendW(std::u16string_view path, const JsonTree& source);
  // Index 0 to the count (the count appends).
  bool InsertAt(std::string_view path, int32_t index, const JsonTree& source);
  bool InsertAtW(std::u16string_view path, int32_t index, const JsonTree& source);
  // Replaces the item at the index, or pads the array with nulls up to it.
  bool SetAt(std::string_view path, int32_t index, const JsonTree& source);
  bool SetAtW(std::u16string_view path, int32_t index, const JsonTree& source);
  bool RemoveMemberW(std::u16string_view path, std::u16string_view name);
  bool RemoveMember(std::string_view path, std::string_view name);
  bool RemoveAt(std::string_view path, int32_t index);
  bool RemoveAtW(std::u16string_view path, int32_t index);
  // Empties the value but keeps its kind; literals go.
  void ClearValue(std::string_view path = {});
  void ClearValueW(std::u16string_view path = {});

  // --- Copy, merge and sort ---

  // A handle holding the only reference to a deep copy of the value at the
  // path (built as needed).
  JsonTree CloneW(std::u16string_view path = {});
  JsonTree Clone(std::string_view path = {});
  // Reorders an object's members by name; false for anything else.
  bool SortMembersW(std::u16string_view path = {}, bool descending = false,
                    bool ignoreCase = false);
  bool SortMembers(std::string_view path = {}, bool descending = false, bool ignoreCase = false);
  // Sorts an object's members or an array's items with the caller's order.
  void SortWithW(std::u16string_view path, const JsonNodeCompare& compare, int32_t user = 0);
  void SortWith(std::string_view path, const JsonNodeCompare& compare, int32_t user = 0);
  // Parses `text` and merges it into the value at the path (see MergeNodes).
  bool MergeTextW(std::u16string_view path, std::u16string_view text,
                  bool decodeUnicodeEscapes = false, bool addMissing = false);
  bool MergeText(std::string_view path, std::string_view text, bool decodeUnicodeEscapes = false,
                 bool addMissing = false);
  // Copies every member of the source object into the object at the path.
  bool AssignMembers(std::string_view path, const JsonTree& source);
  // Appends copies of every item of the source array to the array at the path.
  bool AppendAll(std::string_view path, const JsonTree& source);
  // Stores a copy under `name`: in place when the name exists, else at the
  // position (0 to the member count) of the insertion order.
  bool InsertMemberAtW(std::u16string_view path, int32_t position, std::u16string_view name,
                       const JsonTree& source);
  bool InsertMemberAt(std::string_view path, int32_t position, std::string_view name,
                      const JsonTree& source);

 private:
  static JsonTree Holding(JsonNode* node);  // adopts a new node's reference
  static JsonTree Sharing(JsonNode* node);  // takes a new reference
  JsonNode* Find(std::u16string_view path) const;
  JsonNode* Build(std::u16string_view path);
  bool CreateOrParseWide(std::u16string_view text, bool decode, bool containersOnly,
                         int32_t* resultCode, int32_t* errorPosition);
  bool ParseWide(std::u16string_view text, bool decode, bool containersOnly, int32_t* resultCode,
                 int32_t* errorPosition);
  bool ExistsAt(std::u16string_view path) const;
  template <class Text>
  int32_t MemberNamesAt(std::u16string_view path, std::vector<Text>& names) const;
  int32_t ChildrenAt(std::u16string_view path, std::vector<JsonTree>& children) const;
  // The copy of `source`'s root for a store into the value at `path`, which is
  // built first; none (and `target` none) when either is missing.
  JsonNode* CopyForStore(std::u16string_view path, const JsonTree& source, JsonNode** target);
  bool SetMemberAt(std::u16string_view path, std::u16string_view name, const JsonTree& source);
  bool AppendAt(std::u16string_view path, const JsonTree& source);
  bool InsertAtPath(std::u16string_view path, int32_t index, const JsonTree& source);
  bool SetAtPath(std::u16string_view path, int32_t index, const JsonTree& source);
  bool RemoveMemberAt(std::u16string_view path, std::u16string_view name);
  bool RemoveAtPath(std::u16string_view path, int32_t index);
  bool SortMembersAt(std::u16string_view path, bool descending, bool ignoreCase);
  void SortWithAt(std::u16string_view path, const JsonNodeCompare& compare, int32_t user);
  bool MergeTextAt(std::u16string_view path, std::u16string_view text, bool decode,
                   bool addMissing);
  bool InsertMemberAtPath(std::u16string_view path, int32_t position, std::u16string_view name,
                          const JsonTree& source);

  CountedRef<JsonNode> root_;
};

}  // namespace foundation
