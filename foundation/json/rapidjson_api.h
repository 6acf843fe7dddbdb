// The functions of RapidJSON.so as the JSON classes call them: bound by name
// from the program's folder at the first call, each null when the file or the
// function is missing (the operation then gives its empty result).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "libs/rapidjson4c/rapidjson4c.h"
#include "platform/library_binder.h"

namespace foundation::detail {

inline constexpr const char kRapidJsonFileName[] = "RapidJSON.so";

struct RapidJsonApi {
#define QVK_RAPIDJSON_MEMBER(name) decltype(&::name) name = nullptr;
  RAPIDJSON4C_FUNCTIONS(QVK_RAPIDJSON_MEMBER)
#undef QVK_RAPIDJSON_MEMBER
};

// One loaded copy of the library and its functions, looked up at first use.
class RapidJsonBinding {
 public:
  explicit RapidJsonBinding(std::string folder = {});  // empty: the program's folder
  const RapidJsonApi& Functions();
  bool IsAvailable();

 private:
  platform::LibraryBinder binder_;
  std::once_flag bound_;
  RapidJsonApi api_;
};

// The functions every JSON class calls through.
const RapidJsonApi& RapidJson();

// Tests: while an object lives, calls bind the library from `folder` (a folder
// without the file shows the behaviour when it is absent).
class ScopedRapidJsonFolder {
 public:
  explicit ScopedRapidJsonFolder(std::string folder);
  ~ScopedRapidJsonFolder();
  ScopedRapidJsonFolder(const ScopedRapidJsonFolder&) = delete;
  ScopedRapidJsonFolder& operator=(const ScopedRapidJsonFolder&) = delete;

 private:
  std::unique_ptr<RapidJsonBinding> binding_;
  RapidJsonBinding* previous_;
};

// A program text as the library takes it: UTF-8, converted from code page 936
// unless raw. Converted texts end at their first NUL, as every program text
// does; raw bytes pass whole. ASCII needs no conversion.
class Utf8Arg {
 public:
  Utf8Arg(std::string_view text, bool raw);
  Utf8Arg(const Utf8Arg&) = delete;
  Utf8Arg& operator=(const Utf8Arg&) = delete;
  const char* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }

 private:
  std::string converted_;
  std::string_view view_;
};

// UTF-8 bytes from the library as a program text (code page 936, up to the
// first NUL) or, when raw, as the bytes themselves; null gives the empty text.
std::string FromUtf8(const char* bytes, size_t length, bool raw);

// The bound function `Member` called with `handle` first; `empty` when the
// handle is null or the function missing.
template <auto Member, typename Result, typename... Args>
Result CallOr(Result empty, void* handle, Args... args) {
  if (handle == nullptr) return empty;
  auto fn = RapidJson().*Member;
  if (fn == nullptr) return empty;
  return static_cast<Result>(fn(handle, args...));
}

template <auto Member, typename... Args>
void CallIf(void* handle, Args... args) {
  if (handle == nullptr) return;
  auto fn = RapidJson().*Member;
  if (fn != nullptr) fn(handle, args...);
}

}  // namespace foundation::detail
