#include "app/token_cipher.h"

#include <array>
#include <cstdint>
#include <numeric>

#include "app/settings.h"
#include "foundation/base64.h"
#include "platform/md5.h"

namespace app {
namespace {

constexpr size_t kTrailerLength = 51;
constexpr size_t kSaltLength = 4;
constexpr std::string_view kPlainMark = "0000000000";
constexpr size_t kPlainOffset = 26;  // the mark and the 16 characters after it

}  // namespace

std::string Rc4(std::string_view key, std::string_view data) {
  std::string out(data);
  if (key.empty()) return out;
  std::array<uint8_t, 256> s{};
  std::iota(s.begin(), s.end(), 0);
  uint8_t j = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    j = static_cast<uint8_t>(j + s[i] + static_cast<uint8_t>(key[i % key.size()]));
    std::swap(s[i], s[j]);
  }
  uint8_t a = 0, b = 0;
  for (char& c : out) {
    a = static_cast<uint8_t>(a + 1);
    b = static_cast<uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    c = static_cast<char>(static_cast<uint8_t>(c) ^ s[static_cast<uint8_t>(s[a] + s[b])]);
  }
  return out;
}

std::string TokenCipherKey(std::string_view key, std::string_view salt) {
  const std::string hashedKey = platform::Md5Hex(key);
  const std::string keyA = platform::Md5Hex(std::string_view(hashedKey).substr(0, 16));
  return keyA + platform::Md5Hex(keyA + std::string(salt));
}

std::string DecryptToken(std::string_view token, std::string_view key) {
  if (token.size() < kTrailerLength + kSaltLength) return {};
  std::string text(token.substr(0, token.size() - kTrailerLength));
  const std::string defaultKey = key.empty() ? gSettings.tokenDefaultKey : std::string();
  const std::string cipherKey =
      TokenCipherKey(key.empty() ? std::string_view(defaultKey) : key, text.substr(0, kSaltLength));
  for (char& c : text) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  const std::string cipher = foundation::Base64Decode(std::string_view(text).substr(kSaltLength),
                                                      foundation::kCryptStringBase64);
  const std::string plain = Rc4(cipherKey, cipher);
  if (plain.size() < kPlainOffset || plain.compare(0, kPlainMark.size(), kPlainMark) != 0)
    return {};
  return plain.substr(kPlainOffset);
}

}  // namespace app
