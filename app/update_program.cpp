#include "app/update_program.h"

#include <fcntl.h>
#include <grp.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/mman.h>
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
#include "foundation/base64.h"
#include "platform/detached_start.h"
#include "platform/fs_path.h"

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

namespace app {
namespace {

constexpr size_t kSignatureBytes = crypto_sign_BYTES;
constexpr size_t kPointBytes = crypto_core_ed25519_BYTES;
using PublicKey = std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>;

std::function<void()>& StartSeam() {
  static std::function<void()> seam;
  return seam;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A read-only view of a whole file; none of an empty one.
class Mapping {
 public:
  Mapping(int fd, size_t size)
      : size_(size),
        data_(size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED) {}
  ~Mapping() {
    if (data_ != MAP_FAILED) munmap(data_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  bool ok() const { return data_ != MAP_FAILED; }
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  size_t size_;
  void* data_;
};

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

// Whether a user other than us (root aside) belongs to the group: named in
// its member list, or holding it as the primary group of the account.
bool GroupHasOthers(gid_t gid) {
  const uid_t me = geteuid();
  std::vector<char> buffer(16384);
  passwd own{}, *ownFound = nullptr;
  if (getpwuid_r(me, &own, buffer.data(), buffer.size(), &ownFound) != 0 || !ownFound) return true;
  const std::string myName = own.pw_name;
  group entry{}, *found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return true;
  for (char** member = entry.gr_mem; *member; ++member)
    if (myName != *member) return true;
  bool others = false;
  setpwent();
  passwd account{}, *next = nullptr;
  while (!others && getpwent_r(&account, buffer.data(), buffer.size(), &next) == 0 && next)
    others = account.pw_gid == gid && account.pw_uid != me && account.pw_uid != 0;
  endpwent();
  return others;
}

// The checked bytes run from a sealed copy, so the folder cannot change
// them; but another user who may write it can put an older signed update in
// its place, or change the files the update acts on. The folder's owner, a
// group with other members and everyone count; a sticky folder keeps our
// files ours.
bool OthersMayWrite(const struct stat& folder) {
  if (folder.st_uid != geteuid() && folder.st_uid != 0) return true;
  if (folder.st_mode & S_ISVTX) return false;
  return (folder.st_mode & S_IWOTH) ||
         ((folder.st_mode & S_IWGRP) && GroupHasOthers(folder.st_gid));
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A regular file opened in `folder`; nothing for anything else.
Fd OpenRegularFile(int folder, const std::string& name) {
  Fd file(openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (!file || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fd();
  return file;
}

std::optional<std::string> ReadSignature(int folder, const std::string& name) {
  const Fd file = OpenRegularFile(folder, name);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[512];
  while (bytes.size() <= kSignatureBytes) {
    const ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

// The file's bytes in a memory file of our own, sealed so that nobody, us
// included, can change them any more. Executable where the system asks to be
// told (an older one does not know the flag).
Fd SealedCopy(int source) {
  const std::string name(kUpdateProgramFile);
  Fd memory(memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC));
  if (!memory && errno == EINVAL)
    memory = Fd(memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!memory) return Fd();
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = read(source, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fd();
    if (n == 0) break;
    if (!WriteAll(memory.get(), buffer.data(), static_cast<size_t>(n))) return Fd();
  }
  constexpr int kSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
  if (fcntl(memory.get(), F_ADD_SEALS, kSeals) != 0) return Fd();
  return memory;
}

// The name the update is started by: its sealed bytes, given to it at
// descriptor 3. It stays open there, as a script's interpreter reads the
// script through it after the start.
constexpr int kOwnBytesDescriptor = 3;

// Starts the program held by `memory` without naming any path, as a program
// of its own: its own session, default signals, /dev/null for its standard
// streams and nothing else of ours but its own bytes, so that nothing that
// befalls us, our terminal or our output ends it half-way. 0 or the error of
// the start.
int StartFromMemory(int memory, char* const argv[]) {
  platform::GivenDescriptors given{-1, -1, -1, -1};
  given[kOwnBytesDescriptor] = memory;
  pid_t pid = 0;
  const std::string ownBytes = "/proc/self/fd/" + std::to_string(kOwnBytesDescriptor);
  const int error = platform::StartDetached(ownBytes, argv, {}, given, &pid);
  if (error == 0) platform::ReapWhenEnded(pid);
  return error;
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
  // Trimmed when read: an empty key is one not set, which the user can mend.
  if (publicKey.empty()) {
    AppendLog(
        "没有设置更新公钥：请在程序目录的 settings.ini 中设置 "
        "[Update] PublicKey（厂商的 Ed25519 公钥），不启动更新程序");
    return false;
  }
  if (!UsablePublicKey(publicKey)) {
    AppendLog(FailureText(UpdateSignature::kKeyUnusable));
    return false;
  }

  // Both files are read through one descriptor of the folder, the folder
  // whose owner and mode were checked.
  const std::filesystem::path path = platform::FsPath(programPath);
  const Fd folder(open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat folderStat {};
  if (!folder || fstat(folder.get(), &folderStat) != 0) {
    AppendLog("更新程序的文件夹无法打开，不启动更新程序");
    return false;
  }
  if (OthersMayWrite(folderStat)) {
    AppendLog("程序文件夹可被其他用户写入，不从中启动更新程序：" +
              platform::FromFsPath(path.parent_path()));
    return false;
  }

  // The bytes checked are the sealed bytes that will run.
  const std::string name = path.filename().string();
  const Fd source = OpenRegularFile(folder.get(), name);
  const Fd memory = source ? SealedCopy(source.get()) : Fd();
  const auto signature = ReadSignature(folder.get(), name + std::string(kSignatureSuffix));
  struct stat memoryStat {};
  const bool readWhole = memory && signature && fstat(memory.get(), &memoryStat) == 0;
  const Mapping program(readWhole ? memory.get() : -1,
                        readWhole ? static_cast<size_t>(memoryStat.st_size) : 0);
  if (!program.ok()) {
    AppendLog("更新程序或其签名无法读取，不启动更新程序");
    return false;
  }
  const UpdateSignature result = CheckUpdateSignature(program.bytes(), *signature, publicKey);
  if (result != UpdateSignature::kGood) {
    AppendLog(FailureText(result));
    return false;
  }

  if (StartSeam()) StartSeam()();
  std::string pathArgument = path.string();
  std::string parameter(argument);
  char* const argv[] = {pathArgument.data(), parameter.data(), nullptr};
  const int error = StartFromMemory(memory.get(), argv);
  if (error != 0) {
    AppendLog("更新程序启动失败，错误码 " + std::to_string(error));
    return false;
  }
  return true;
}

void SetUpdateStartSeam(std::function<void()> seam) {
  StartSeam() = std::move(seam);
}

}  // namespace app
