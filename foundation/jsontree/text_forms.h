// The two text forms of the tree's operations: code page 936 texts and UTF-16
// texts. Every operation works on UTF-16 inside; these carry texts across.
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace foundation::detail {

// A text ends at its first NUL unit.
inline std::u16string_view UpToNul(std::u16string_view text) {
  return text.substr(0, text.find(u'\0'));
}

inline std::u16string Wide(std::string_view cp936) {
  std::u16string wide = platform::ToWide(cp936, platform::kCodePageGbk);
  wide.resize(UpToNul(wide).size());
  return wide;
}
inline std::u16string_view Wide(std::u16string_view wide) {
  return UpToNul(wide);
}

// Results: code page 936 for the plain forms, UTF-16 for the W forms.
template <class Text>
Text Out(std::u16string_view wide);
template <>
inline std::string Out<std::string>(std::u16string_view wide) {
  return platform::FromWide(UpToNul(wide), platform::kCodePageGbk);
}
template <>
inline std::u16string Out<std::u16string>(std::u16string_view wide) {
  return std::u16string(wide);
}

}  // namespace foundation::detail
