/*
 * Resolves which RapidJSON.so binding is current: a ScopedRapidJsonFolder installs its own in
 * gCurrentBinding for its lifetime, and otherwise the process-wide default is used. Each binding
 * looks up its functions once, on first use. Utf8Arg and FromUtf8 convert texts between code page
 * 936 and UTF-8 at the library boundary.
 */
#include "foundation/json/rapidjson_api.h"

#include <algorithm>
#include <atomic>

#include "foundation/text.h"

namespace foundation::detail {
namespace {

RapidJsonBinding& DefaultBinding() {
  static auto* binding = new RapidJsonBinding;  // views may be used during static destruction
  return *binding;
}

// Null means no scope is active, and DefaultBinding serves every call.
std::atomic<RapidJsonBinding*> gCurrentBinding{nullptr};

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

RapidJsonBinding::RapidJsonBinding(std::string folder) : binder_(kRapidJsonFileName) {
  if (!folder.empty()) binder_.SetFolder(std::move(folder));
}

const RapidJsonApi& RapidJsonBinding::Functions() {
  // call_once makes the lookup happen once per binding even when several threads ask at the same
  // time; later calls return the filled table.
  std::call_once(bound_, [this] {
#define QVK_RAPIDJSON_BIND(name) \
  api_.name = platform::BindFunction<std::remove_pointer_t<decltype(api_.name)>>(binder_, #name);
    RAPIDJSON4C_FUNCTIONS(QVK_RAPIDJSON_BIND)
#undef QVK_RAPIDJSON_BIND
  });
  return api_;
}

bool RapidJsonBinding::IsAvailable() {
  return binder_.IsAvailable();
}

const RapidJsonApi& RapidJson() {
  RapidJsonBinding* binding = gCurrentBinding.load(std::memory_order_acquire);
  return (binding ? *binding : DefaultBinding()).Functions();
}

// Views hold no functions of their own, so the binding can go with the scope.
ScopedRapidJsonFolder::ScopedRapidJsonFolder(std::string folder)
    : binding_(std::make_unique<RapidJsonBinding>(std::move(folder))),
      previous_(gCurrentBinding.exchange(binding_.get())) {}

ScopedRapidJsonFolder::~ScopedRapidJsonFolder() {
  // Restoring the saved pointer handles nesting only when scopes end in reverse order of creation.
  gCurrentBinding.store(previous_);
}

Utf8Arg::Utf8Arg(std::string_view text, bool raw) {
  if (raw) {
    view_ = text;
    return;
  }
  text = TextView(text);
  // ASCII bytes are the same in code page 936 and UTF-8, so pure ASCII text skips the conversion.
  if (IsAscii(text)) {
    view_ = text;
  } else {
    converted_ = AnsiToUtf8(text);
    view_ = converted_;
  }
}

std::string FromUtf8(const char* bytes, size_t length, bool raw) {
  if (bytes == nullptr) return {};
  std::string_view utf8(bytes, length);
  if (raw) return std::string(utf8);
  utf8 = TextView(utf8);
  return IsAscii(utf8) ? std::string(utf8) : Utf8ToAnsi(utf8);
}

}  // namespace foundation::detail
