#include "app/update_program.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sodium.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_log.h"
#include "app/program_folder.h"
#include "foundation/base64.h"
#include "platform/file_bytes.h"
#include "platform/fs_path.h"

extern char** environ;

namespace app {
namespace {

constexpr size_t kSignatureBytes = crypto_sign_BYTES;
constexpr size_t kPointBytes = crypto_core_ed25519_BYTES;
using PublicKey = std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>;

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The raw key of either form; nothing for anything that is not 32 bytes of
// key or an Ed25519 key in DER.
std::optional<PublicKey> DecodePublicKey(std::string_view text) {
  const std::string decoded = foundation::Base64Decode(text, foundation::kCryptStringBase64);
  PublicKey key{};
  if (decoded.size() == key.size()) {
    std::copy(decoded.begin(), decoded.end(), key.begin());
    return key;
  }
  const unsigned char* der = Bytes(decoded);
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> parsed(
      d2i_PUBKEY(nullptr, &der, static_cast<long>(decoded.size())), EVP_PKEY_free);
  size_t length = key.size();
  if (!parsed || EVP_PKEY_get_base_id(parsed.get()) != EVP_PKEY_ED25519 ||
      EVP_PKEY_get_raw_public_key(parsed.get(), key.data(), &length) != 1 || length != key.size())
    return std::nullopt;
  return key;
}

// Every key a signer can have is a point of the prime-order group; any other
// (the identity and the other small-order points above all) lets forgeries
// verify.
std::optional<PublicKey> UsablePublicKey(std::string_view text) {
  if (sodium_init() < 0) return std::nullopt;
  auto key = DecodePublicKey(text);
  if (!key || crypto_core_ed25519_is_valid_point(key->data()) != 1) return std::nullopt;
  return key;
}

// Why a signature failed, for the log: the verification itself already
// refuses these.
bool WellFormed(std::string_view signature) {
  const unsigned char* r = Bytes(signature);
  const unsigned char* s = r + kPointBytes;
  std::array<unsigned char, crypto_core_ed25519_NONREDUCEDSCALARBYTES> wide{};
  std::copy(s, s + crypto_core_ed25519_SCALARBYTES, wide.begin());
  std::array<unsigned char, crypto_core_ed25519_SCALARBYTES> reduced{};
  crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
  return crypto_core_ed25519_is_valid_point(r) == 1 &&
         std::equal(reduced.begin(), reduced.end(), s);
}

std::string FailureText(UpdateSignature result) {
  switch (result) {
    case UpdateSignature::kKeyUnusable:
      return "更新公钥不可用（不是有效的 Ed25519 公钥），不启动更新程序";
    case UpdateSignature::kMalformed:
      return "更新程序的签名格式不正确，不启动更新程序";
    case UpdateSignature::kWrong:
      return "更新程序的签名不符，不启动更新程序";
    case UpdateSignature::kGood:
      break;
  }
  return {};
}

// A file written whole with the mode given, which must not exist yet.
bool WriteNewFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool written = true;
  while (written && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) bytes.remove_prefix(static_cast<size_t>(n));
  }
  written = fsync(fd) == 0 && written;
  return close(fd) == 0 && written;
}

// A new folder only we can enter, beside the program (a temporary folder may
// forbid running programs).
std::optional<std::string> MakePrivateFolder() {
  std::string pattern = platform::FsPath(ProgramPath(".update-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return std::nullopt;
  return pattern;
}

}  // namespace

UpdateSignature CheckUpdateSignature(std::string_view bytes, std::string_view signature,
                                     std::string_view publicKey) {
  const auto key = UsablePublicKey(publicKey);
  if (!key) return UpdateSignature::kKeyUnusable;
  if (signature.size() != kSignatureBytes) return UpdateSignature::kMalformed;
  // The library also refuses small-order keys and R and an unreduced S.
  if (crypto_sign_verify_detached(Bytes(signature), Bytes(bytes), bytes.size(), key->data()) == 0)
    return UpdateSignature::kGood;
  return WellFormed(signature) ? UpdateSignature::kWrong : UpdateSignature::kMalformed;
}

bool StartVerifiedUpdate(const std::string& programPath, std::string_view publicKey,
                         std::string_view argument) {
  const auto bytes = platform::ReadFileBytes(platform::FsPath(programPath));
  const auto signature =
      platform::ReadFileBytes(platform::FsPath(programPath + std::string(kSignatureSuffix)));
  if (!bytes || !signature) return false;
  const UpdateSignature result = CheckUpdateSignature(*bytes, *signature, publicKey);
  if (result != UpdateSignature::kGood) {
    AppendLog(FailureText(result));
    return false;
  }

  const auto folder = MakePrivateFolder();
  if (!folder) return false;
  std::string copy = *folder + "/" + std::string(kUpdateProgramFile);
  if (!WriteNewFile(copy, *bytes, 0700)) return false;

  std::string parameter(argument);
  char* argv[] = {copy.data(), parameter.data(), nullptr};
  pid_t child = 0;
  return posix_spawn(&child, copy.c_str(), nullptr, nullptr, argv, environ) == 0;
}

}  // namespace app
