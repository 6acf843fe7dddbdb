// The maker's side of the token cipher, for tests: "0000000000" (or another
// prefix), 16 check characters and the plain text, RC4 under the key of
// `key` and `salt`, URL-safe Base64, behind the salt and before 51 characters
// of filler.
#pragma once

#include <string>
#include <string_view>

#include "app/token_cipher.h"
#include "foundation/base64.h"

namespace apptest {

inline std::string EncryptToken(std::string_view plain, std::string_view key, std::string_view salt,
                                std::string_view prefix = "0000000000") {
  const std::string body = std::string(prefix) + "0123456789abcdef" + std::string(plain);
  std::string text = foundation::Base64Encode(app::Rc4(app::TokenCipherKey(key, salt), body));
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return std::string(salt) + text + std::string(51, 'z');
}

}  // namespace apptest
