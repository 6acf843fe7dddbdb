#include "foundation/utilities.h"

#include <fnmatch.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs_path.h"

namespace foundation {
namespace {

// The generator of the C runtime, one state per thread.
class Lcg {
 public:
  void Seed(uint32_t seed) { state_ = seed; }
  uint32_t Draw() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFF;
  }

 private:
  uint32_t state_ = 1;
};

thread_local Lcg tRandom;
std::atomic<uint32_t> gSeedCounter{0};

// Two seeds taken within the same clock tick still differ.
uint32_t NextSeed() {
  const uint32_t seed = static_cast<uint32_t>(platform::MonotonicMs()) + gSeedCounter.load();
  gSeedCounter.fetch_add(seed % 256 + 100);
  return seed;
}

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

bool IsFileEntry(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool FileExistsAt(const std::filesystem::path& path) {
  if (path.empty()) return false;
  const std::string name = path.filename().string();
  if (!HasWildcard(name)) return IsFileEntry(path);
  // The first entry that matches the pattern decides.
  std::optional<std::string> first;
  std::error_code ec;
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    if (fnmatch(name.c_str(), candidate.c_str(), 0) == 0 && (!first || candidate < *first))
      first = std::move(candidate);
  }
  return first && IsFileEntry(folder / *first);
}

}  // namespace

int32_t WindowsVersionCode() {
  // There is no Windows underneath: report the newest version the program
  // knows (10.0), so that every caller takes its current-system path.
  return 0x0A00;
}

void RandomDistinct(std::vector<int32_t>& values, int32_t count, int32_t low, int32_t high) {
  const int64_t n = static_cast<int64_t>(high) - low + 1;
  if (n <= 0 || count <= 0) return;
  tRandom.Seed(NextSeed());
  // The shuffle would index past the range after n draws.
  const int64_t draws = std::min<int64_t>(count, n);
  values.resize(static_cast<size_t>(draws));
  // The pool low..high, held sparsely: only the entries moved so far.
  std::unordered_map<int64_t, int64_t> moved;
  auto poolAt = [&](int64_t j) {
    auto it = moved.find(j);
    return it != moved.end() ? it->second : low + j - 1;
  };
  for (int64_t j = 1; j <= draws; ++j) {
    const int64_t r = j + static_cast<int64_t>(tRandom.Draw()) % (n - j + 1);
    const int64_t picked = poolAt(r);
    moved[r] = poolAt(j);
    values[static_cast<size_t>(j - 1)] = static_cast<int32_t>(picked);
  }
}

bool FileExists(std::string_view path) {
  return FileExistsAt(platform::FsPath(TextView(path)));
}

bool FileExistsWide(std::string_view widePath) {
  // Straight to UTF-8, so that names outside code page 936 survive.
  std::u16string units;
  for (size_t i = 0; i + 1 < widePath.size(); i += 2) {
    auto unit = static_cast<char16_t>(static_cast<unsigned char>(widePath[i]) |
                                      static_cast<unsigned char>(widePath[i + 1]) << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  std::string utf8 = platform::FromWide(units, platform::kCodePageUtf8);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return FileExistsAt(std::filesystem::path(utf8));
}

}  // namespace foundation
