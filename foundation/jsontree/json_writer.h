// The JSON tree's writer. Numbers and raw values are written from the literal
// each node carries, never re-formatted; member names and string values are
// escaped with two slightly different sets (names also escape "/").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/jsontree/counted.h"
#include "foundation/jsontree/json_node.h"

namespace foundation {

// A growable UTF-16 text; the units beyond its length are always zero.
class WideTextBuilder final : public CountedObject {
 public:
  static constexpr int32_t kDefaultCapacity = 1024;  // bytes

  // Capacity in bytes; 0 or less means 1024.
  static CountedRef<WideTextBuilder> New(int32_t capacityBytes);

  int32_t Release() override;
  // Frees the buffer; the builder stays, empty.
  void Clear() override;

  bool Append(std::u16string_view text);
  bool AppendChar(char16_t unit);
  // Room for `units` further units at the end, or none without memory.
  char16_t* Reserve(size_t units);
  // Adds `units` units written into room from Reserve.
  void Commit(size_t units);
  // Room for `units` more: the capacity becomes 2 x capacity + 2 x units + 2 bytes.
  bool Grow(size_t units);
  std::u16string Text() const;

  int32_t CapacityBytes() const { return capacityBytes_; }
  size_t Length() const { return length_; }

 private:
  explicit WideTextBuilder(int32_t capacityBytes);
  ~WideTextBuilder() override = default;
  bool EnsureRoom(size_t units);

  std::vector<char16_t> buffer_;
  int32_t capacityBytes_ = 0;
  size_t length_ = 0;
};

// Writes the node and everything below it. Works with an explicit stack, so
// trees of any depth are written without recursion. `depth` is the
// indentation level (0 at the top). Arrays get no line breaks of their own.
void WriteNode(const JsonNode* node, WideTextBuilder& builder, bool pretty, int32_t& depth,
               bool escape);
// The node's JSON text; empty for none. Capacity in bytes, 0 or less = 1024.
std::u16string WriteToWide(const JsonNode* node, bool pretty, bool escape,
                           int32_t capacity = WideTextBuilder::kDefaultCapacity);
// The same in code page 936; characters it cannot hold become "?".
std::string WriteToAnsi(const JsonNode* node, bool pretty, bool escape,
                        int32_t capacity = WideTextBuilder::kDefaultCapacity);

// Escapes " \ BS TAB LF FF CR of a string value into `destination` (room for
// twice the units); answers the units written. "/" stays as it is.
size_t EscapeValueText(std::u16string_view text, char16_t* destination);
// Escapes " \ / BS TAB LF CR FF of a member name.
std::u16string EscapeKeyText(std::u16string_view key);

}  // namespace foundation
