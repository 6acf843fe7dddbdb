// JsonTree: finding and reading values. Each plain/W pair runs one reader on
// the node the path names; only the texts cross differently.
#include "foundation/jsontree/json_tree.h"

#include "foundation/jsontree/json_path.h"
#include "foundation/jsontree/number_text.h"
#include "foundation/jsontree/text_forms.h"

namespace foundation {
namespace {

using detail::Out;
using detail::Wide;

// Returns literal text for scalar kinds only. Strings, containers and a missing node give empty
// text.
std::u16string_view LiteralOf(const JsonNode* node) {
  if (!node) return {};
  switch (node->kind) {
    case JsonKind::kString:
    case JsonKind::kArray:
    case JsonKind::kObject:
      return {};
    default:
      return node->literal;
  }
}

// Numbers and booleans read back as their literal text and strings as their own text. Every other
// kind, and a missing node, gives empty text.
std::u16string_view StringOf(const JsonNode* node) {
  if (!node) return {};
  switch (node->kind) {
    case JsonKind::kDouble:
    case JsonKind::kInt64:
    case JsonKind::kBool:
      return node->literal;
    case JsonKind::kString:
      return node->text;
    default:
      return {};
  }
}

// A boolean gives 1 or 0, and a string is parsed as a number. A missing node or any other kind
// gives 0.
double DoubleOf(const JsonNode* node) {
  if (!node) return 0;
  switch (node->kind) {
    case JsonKind::kDouble:
      return node->DoubleValue();
    case JsonKind::kInt64:
      return static_cast<double>(node->Int64Value());
    case JsonKind::kBool:
      return node->payload != 0 ? 1 : 0;
    case JsonKind::kString:
      return ReadDouble(node->text);
    default:
      return 0;
  }
}

int64_t Int64Of(const JsonNode* node) {
  if (!node) return 0;
  switch (node->kind) {
    case JsonKind::kDouble:
      // A double is converted by TruncateToInt64, and a boolean gives 1 or 0, as in DoubleOf.
      return TruncateToInt64(node->DoubleValue());
    case JsonKind::kInt64:
      return node->Int64Value();
    case JsonKind::kBool:
      return node->payload != 0 ? 1 : 0;
    case JsonKind::kString:
      return ReadInt64(node->text);
    default:
      return 0;
  }
}

int32_t IntOf(const JsonNode* node) {
  // A string is read directly as a 32-bit number. Every other kind goes through Int64Of and keeps
  // only its low 32 bits, so 4294967301 (2^32 + 5) reads as 5.
  if (node && node->kind == JsonKind::kString) return ReadInt32(node->text);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Int64Of(node))));
}

}  // namespace

bool JsonTree::ExistsAt(std::u16string_view path) const {
  // A path that splits into no steps never counts as existing, so the root itself cannot be tested
  // this way.
  if (!root_ || SplitPath(path).empty()) return false;
  return Find(path) != nullptr;
}
bool JsonTree::ExistsW(std::u16string_view path) const {
  return ExistsAt(Wide(path));
}
bool JsonTree::Exists(std::string_view path) const {
  return ExistsAt(Wide(path));
}

JsonTree JsonTree::GetMember(std::string_view path, std::string_view name) const {
  // Reading uses Find rather than Build, so it never creates a path, and the member is shared with
  // the returned handle rather than copied.
  return Sharing(ObjectMember(Find(Wide(path)), Wide(name)));
}
JsonTree JsonTree::GetMemberW(std::u16string_view path, std::u16string_view name) const {
  return Sharing(ObjectMember(Find(Wide(path)), Wide(name)));
}

JsonTree JsonTree::GetAt(std::string_view path, int32_t index) const {
  return Sharing(ChildAt(Find(Wide(path)), index));
}
JsonTree JsonTree::GetAtW(std::u16string_view path, int32_t index) const {
  return Sharing(ChildAt(Find(Wide(path)), index));
}

// A value keeps a key only while it is a member of an object.
std::u16string JsonTree::KeyOfW(std::u16string_view path) const {
  const JsonNode* node = Find(Wide(path));
  // A missing node gives empty text, and Out converts the key into the caller's text form.
  return Out<std::u16string>(node ? node->key : std::u16string_view());
}
std::string JsonTree::KeyOf(std::string_view path) const {
  const JsonNode* node = Find(Wide(path));
  return Out<std::string>(node ? node->key : std::u16string_view());
}

std::string JsonTree::GetLiteral(std::string_view path) const {
  return Out<std::string>(LiteralOf(Find(Wide(path))));
}
std::u16string JsonTree::GetLiteralW(std::u16string_view path) const {
  return Out<std::u16string>(LiteralOf(Find(Wide(path))));
}

std::string JsonTree::GetString(std::string_view path) const {
  return Out<std::string>(StringOf(Find(Wide(path))));
}
std::u16string JsonTree::GetStringW(std::u16string_view path) const {
  return Out<std::u16string>(StringOf(Find(Wide(path))));
}

bool JsonTree::GetBoolW(std::u16string_view path) const {
  return IsTruthy(Find(Wide(path)));
}
bool JsonTree::GetBool(std::string_view path) const {
  return IsTruthy(Find(Wide(path)));
}

double JsonTree::GetDoubleW(std::u16string_view path) const {
  return DoubleOf(Find(Wide(path)));
}
double JsonTree::GetDouble(std::string_view path) const {
  return DoubleOf(Find(Wide(path)));
}

int64_t JsonTree::GetInt64W(std::u16string_view path) const {
  return Int64Of(Find(Wide(path)));
}
int64_t JsonTree::GetInt64(std::string_view path) const {
  return Int64Of(Find(Wide(path)));
}

int32_t JsonTree::GetIntW(std::u16string_view path) const {
  return IntOf(Find(Wide(path)));
}
int32_t JsonTree::GetInt(std::string_view path) const {
  return IntOf(Find(Wide(path)));
}

template <class Text>
int32_t JsonTree::MemberNamesAt(std::u16string_view path, std::vector<Text>& names) const {
  const JsonNode* node = Find(path);
  if (!node || node->kind != JsonKind::kObject) return 0;
  std::vector<Text> found;
  // Names are gathered into a separate vector and moved in only at the end, so names stays
  // untouched when the path does not name an object.
  for (const std::u16string& key : node->members->KeysInOrder()) found.push_back(Out<Text>(key));
  names = std::move(found);
  return static_cast<int32_t>(names.size());
}
int32_t JsonTree::GetMemberNamesW(std::u16string_view path,
                                  std::vector<std::u16string>& names) const {
  return MemberNamesAt(Wide(path), names);
}
int32_t JsonTree::GetMemberNames(std::string_view path, std::vector<std::string>& names) const {
  return MemberNamesAt(Wide(path), names);
}

int32_t JsonTree::ChildrenAt(std::u16string_view path, std::vector<JsonTree>& children) const {
  const JsonNode* node = Find(path);
  int32_t count = ChildCount(node);
  // A count of 0 returns early and leaves children untouched.
  if (count == 0) return 0;
  std::vector<JsonTree> found;
  found.reserve(static_cast<size_t>(count));
  // Each child is shared in order, so the handles reach the live nodes of this tree.
  for (int32_t i = 0; i < count; ++i) found.push_back(Sharing(ChildAt(node, i)));
  children = std::move(found);
  return count;
}
int32_t JsonTree::GetChildrenW(std::u16string_view path, std::vector<JsonTree>& children) const {
  return ChildrenAt(Wide(path), children);
}
int32_t JsonTree::GetChildren(std::string_view path, std::vector<JsonTree>& children) const {
  return ChildrenAt(Wide(path), children);
}

}  // namespace foundation
