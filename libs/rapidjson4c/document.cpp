// Documents, their parse and JSON Pointer access.
#include "libs/rapidjson4c/layer.h"

#include <new>

using namespace rapidjson4c;

namespace {

// The iterative parser gives the same results without recursing once per
// nesting level, so a deeply nested message cannot exhaust the stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

// A parse that fails leaves no content behind: a reused document must not
// answer later reads with the previous message's values.
bool Finish(Document* document) {
  if (document->HasParseError()) {
    document->SetNull();
    return false;
  }
  return true;
}

}  // namespace

void* rapidjson_docment_create() {
  auto* document = new (std::nothrow) Document;
  if (document == nullptr) return nullptr;
  RegisterDocument(document);
  return DocumentHandle(document);
}

void rapidjson_docment_destory(void* document) {
  Document* d = FindDocument(document);
  if (d == nullptr || !UnregisterDocument(AsValue(document))) return;
  delete d;
}

bool rapidjson_docment_parse(void* document, const char* utf8, size_t length) {
  Document* d = FindDocument(document);
  if (d == nullptr || (utf8 == nullptr && length != 0)) return false;
  d->Parse<kParseFlags>(utf8 ? utf8 : "", length);
  return Finish(d);
}

bool rapidjson_docment_parse_insitu(void* document, char* utf8) {
  Document* d = FindDocument(document);
  if (d == nullptr || utf8 == nullptr) return false;
  d->ParseInsitu<kParseFlags>(utf8);
  return Finish(d);
}

int rapidjson_docment_get_parse_error(void* document) {
  Document* d = FindDocument(document);
  return d ? static_cast<int>(d->GetParseError()) : rapidjson::kParseErrorDocumentEmpty;
}

int64_t rapidjson_docment_get_error_offset(void* document) {
  Document* d = FindDocument(document);
  return d ? static_cast<int64_t>(d->GetErrorOffset()) : -1;
}

void* rapidjson_docment_get_allocator(void* document) {
  Document* d = FindDocument(document);
  return d ? &d->GetAllocator() : nullptr;
}

void* rapidjson_create_value_by_pointer_string(void* document, const char* pointer, size_t length) {
  Document* d = FindDocument(document);
  if (d == nullptr || !UsableBytes(pointer, length)) return nullptr;
  rapidjson::Pointer p(pointer, length);
  if (!p.IsValid()) return nullptr;
  return &p.Create(*d, d->GetAllocator());
}

void* rapidjson_get_value_by_pointer_string(void* root, const char* pointer, size_t length,
                                            size_t* unresolvedTokenIndex) {
  if (root == nullptr || !UsableBytes(pointer, length)) return nullptr;
  rapidjson::Pointer p(pointer, length);
  if (!p.IsValid()) return nullptr;
  return p.Get(*AsValue(root), unresolvedTokenIndex);
}

void* rapidjson_get_value_by_pointer_with_default_string(void* document, const char* pointer,
                                                         size_t length, void* defaultValue) {
  Document* d = FindDocument(document);
  if (d == nullptr || defaultValue == nullptr || !UsableBytes(pointer, length)) return nullptr;
  rapidjson::Pointer p(pointer, length);
  if (!p.IsValid()) return nullptr;
  // Copied before the path is created: the default may live in this document,
  // and creating the path can move it.
  Value copy(*AsValue(defaultValue), d->GetAllocator());
  bool existed = false;
  Value& v = p.Create(*d, d->GetAllocator(), &existed);
  if (!existed) v = copy;  // a move
  return &v;
}
