/*
 * Implements the JsonTree handle by resolving each path from the counted root and passing the node
 * to the node, parser, path and writer functions. Holding adopts the reference a node factory just
 * returned, while Sharing takes a new one, so a handle made for a found node keeps that node alive
 * apart from the tree. The parse entry points differ only in text conversion and end in
 * CreateOrParseWide or ParseWide. CreateOrParseWide replaces the root before parsing, while
 * ParseWide parses into the root that copies of this handle also hold.
 */
#include "foundation/jsontree/json_tree.h"

#include "foundation/jsontree/json_parser.h"
#include "foundation/jsontree/json_path.h"
#include "foundation/jsontree/json_writer.h"
#include "foundation/jsontree/text_forms.h"

namespace foundation {

using detail::Out;
using detail::Wide;

JsonTree JsonTree::Holding(JsonNode* node) {
  JsonTree tree;
  tree.root_ = CountedRef<JsonNode>::Adopt(node);
  return tree;
}

JsonTree JsonTree::Sharing(JsonNode* node) {
  JsonTree tree;
  tree.root_ = CountedRef<JsonNode>::Share(node);
  return tree;
}

// Read-only lookup; a path without segments yields the root itself.
JsonNode* JsonTree::Find(std::u16string_view path) const {
  return ResolvePath(root_.get(), path);
}

// Build(u"a[1]") on an empty object root adds member "a" as an array of two Null items and returns
// the second.
JsonNode* JsonTree::Build(std::u16string_view path) {
  return ResolvePathCreating(root_.get(), path);
}

// --- Documents and the root ---

bool JsonTree::CreateOrParseWide(std::u16string_view text, bool decode, bool containersOnly,
                                 int32_t* resultCode, int32_t* errorPosition) {
  JsonNode* root = NewObjectNode();
  if (!root) {
    if (resultCode) *resultCode = kParseNoMemory;
    return false;
  }
  // The old root is dropped before parsing, so handles sharing it keep the old tree; after a
  // failed parse this root stays an empty object.
  root_ = CountedRef<JsonNode>::Adopt(root);
  // No text counts as success without a parser code, so resultCode is left unwritten.
  if (text.empty()) return true;
  int32_t position = 0;
  int32_t code = ParseText(root, text, decode, containersOnly, &position);
  if (resultCode) *resultCode = code;
  // errorPosition is written only on failure, so a caller's value survives a successful parse.
  if (code != kParseOk && errorPosition) *errorPosition = position;
  return code == kParseOk;
}

bool JsonTree::CreateOrParse(std::string_view text, bool decodeUnicodeEscapes, bool containersOnly,
                             int32_t* resultCode, int32_t* errorPosition) {
  return CreateOrParseWide(Wide(text), decodeUnicodeEscapes, containersOnly, resultCode,
                           errorPosition);
}

bool JsonTree::CreateOrParseW(std::u16string_view text, bool decodeUnicodeEscapes,
                              bool containersOnly, int32_t* resultCode, int32_t* errorPosition) {
  return CreateOrParseWide(Wide(text), decodeUnicodeEscapes, containersOnly, resultCode,
                           errorPosition);
}

void JsonTree::Reset() {
  root_.Reset();
}

JsonNode* JsonTree::GetRootNode(bool addReference) const {
  // The extra reference belongs to the caller; the handle keeps its own.
  if (addReference) AddRefNode(root_.get());
  return root_.get();
}

void JsonTree::SetRootNode(JsonNode* node, int32_t addReference) {
  if (!node) return;
  // Only 1 shares; 0 or any other value adopts the caller's reference, which the caller must then
  // not release.
  root_ = addReference == 1 ? CountedRef<JsonNode>::Share(node) : CountedRef<JsonNode>::Adopt(node);
}

JsonTree JsonTree::NewObject() const {
  // Holding adopts the reference the factory returned, so the new handle holds the only one.
  return Holding(NewObjectNode());
}
JsonTree JsonTree::NewArray() const {
  return Holding(NewArrayNode());
}
JsonTree JsonTree::NewNull() const {
  return Holding(NewNullNode());
}
JsonTree JsonTree::NewBool(bool value) const {
  return Holding(NewBoolNode(value));
}
JsonTree JsonTree::NewStringW(std::u16string_view text) const {
  return Holding(NewStringNode(Wide(text)));
}
JsonTree JsonTree::NewString(std::string_view text) const {
  return Holding(NewStringNode(Wide(text)));
}
JsonTree JsonTree::NewDouble(double value) const {
  return Holding(NewDoubleNode(value));
}
JsonTree JsonTree::NewInt64(int64_t value) const {
  return Holding(NewInt64Node(value));
}

bool JsonTree::ParseWide(std::u16string_view text, bool decode, bool containersOnly,
                         int32_t* resultCode, int32_t* errorPosition) {
  // Only an empty handle gets a new root; otherwise the existing root is parsed into in place.
  if (!root_) {
    JsonNode* root = NewObjectNode();
    if (!root) {
      if (resultCode) *resultCode = kParseNoMemory;
      return false;
    }
    root_ = CountedRef<JsonNode>::Adopt(root);
  }
  int32_t position = 0;
  // Unlike CreateOrParseWide, empty text still reaches the parser, whose code for empty text is
  // kParseNoText, so the call answers false.
  int32_t code = ParseText(root_.get(), text, decode, containersOnly, &position);
  if (resultCode) *resultCode = code;
  if (code != kParseOk && errorPosition) *errorPosition = position;
  return code == kParseOk;
}

bool JsonTree::ParseW(std::u16string_view text, bool decodeUnicodeEscapes, bool containersOnly,
                      int32_t* resultCode, int32_t* errorPosition) {
  return ParseWide(Wide(text), decodeUnicodeEscapes, containersOnly, resultCode, errorPosition);
}

bool JsonTree::Parse(std::string_view text, bool decodeUnicodeEscapes, bool containersOnly,
                     int32_t* resultCode, int32_t* errorPosition) {
  return ParseWide(Wide(text), decodeUnicodeEscapes, containersOnly, resultCode, errorPosition);
}

bool JsonTree::ParseUtf8(std::string_view text, bool decodeUnicodeEscapes, bool containersOnly,
                         int32_t* resultCode, int32_t* errorPosition) {
  // The UTF-8 bytes go through the platform converter instead of Wide.
  return ParseWide(platform::ToWide(text, platform::kCodePageUtf8), decodeUnicodeEscapes,
                   containersOnly, resultCode, errorPosition);
}

std::u16string JsonTree::ToTextW(std::u16string_view path, bool pretty, bool escape,
                                 int32_t capacity) const {
  return WriteToWide(Find(Wide(path)), pretty, escape, capacity);
}

std::string JsonTree::ToText(std::string_view path, bool pretty, bool escape,
                             int32_t capacity) const {
  // The writer works in UTF-16; Out converts its result to the narrow form.
  return Out<std::string>(WriteToWide(Find(Wide(path)), pretty, escape, capacity));
}

std::string JsonTree::ToTextUtf8(std::string_view path, bool pretty, bool escape,
                                 int32_t capacity) const {
  std::u16string widePath = platform::ToWide(path, platform::kCodePageUtf8);
  // The path is converted from UTF-8 first, and the result goes back to UTF-8 through FromWide
  // instead of Out.
  return platform::FromWide(WriteToWide(Find(Wide(widePath)), pretty, escape, capacity),
                            platform::kCodePageUtf8);
}

// --- Inspecting a value ---

int32_t JsonTree::KindOf(std::string_view path) const {
  return NodeKind(Find(Wide(path)));
}
int32_t JsonTree::KindOfW(std::u16string_view path) const {
  return NodeKind(Find(Wide(path)));
}

JsonTree JsonTree::Parent(std::string_view path) const {
  JsonNode* node = Find(Wide(path));
  // A root or an unattached value has no parent link, so there is no parent node to share; Sharing
  // takes a reference, so a found parent stays alive even if it later leaves the tree.
  return Sharing(node ? node->parent : nullptr);
}
JsonTree JsonTree::ParentW(std::u16string_view path) const {
  JsonNode* node = Find(Wide(path));
  return Sharing(node ? node->parent : nullptr);
}

int32_t JsonTree::Count(std::string_view path) const {
  return ChildCount(Find(Wide(path)));
}
int32_t JsonTree::CountW(std::u16string_view path) const {
  return ChildCount(Find(Wide(path)));
}

void JsonTree::Detach() {
  // root_ keeps its reference, so the detached value stays alive through this handle.
  DetachFromParent(root_.get());
}

}  // namespace foundation
