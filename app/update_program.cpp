#include "app/update_program.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "app/program_folder.h"
#include "foundation/base64.h"
#include "platform/file_bytes.h"
#include "platform/fs_path.h"

extern char** environ;

namespace app {
namespace {

constexpr size_t kRawKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key ParsePublicKey(std::string_view text) {
  const std::string der = foundation::Base64Decode(text, foundation::kCryptStringBase64);
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  if (der.size() == kRawKeyBytes)
    return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes, der.size()));
  Key key(d2i_PUBKEY(nullptr, &bytes, static_cast<long>(der.size())));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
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

bool VerifyUpdateSignature(std::string_view bytes, std::string_view signature,
                           std::string_view publicKey) {
  if (signature.size() != kSignatureBytes) return false;
  const Key key = ParsePublicKey(publicKey);
  if (!key) return false;
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size()) == 1;
}

bool StartVerifiedUpdate(const std::string& programPath, std::string_view publicKey,
                         std::string_view argument) {
  const auto bytes = platform::ReadFileBytes(platform::FsPath(programPath));
  const auto signature =
      platform::ReadFileBytes(platform::FsPath(programPath + std::string(kSignatureSuffix)));
  if (!bytes || !signature || !VerifyUpdateSignature(*bytes, *signature, publicKey)) return false;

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
