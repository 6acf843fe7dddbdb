// The update program beside the program runs only when it is the maker's: a
// detached Ed25519 signature by the maker's key (a setting) must verify over
// the exact bytes that are started. The program is read once into a sealed
// memory file, checked there and started from that file: what runs cannot be
// changed through any path after the check, and nothing of it is left on disk.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kUpdateProgramFile = "update.exe";
inline constexpr std::string_view kSignatureSuffix = ".sig";

enum class UpdateSignature {
  kGood,
  // Not a key, or one that could verify forgeries: off the curve, of small
  // order or outside the prime-order group.
  kKeyUnusable,
  // Not 64 bytes, its R a point of small order or none, or its S not reduced.
  kMalformed,
  // Well formed, but not made by this key over these bytes.
  kWrong,
};

// Checks the 64-byte `signature` of `bytes` under `publicKey`: Base64 of the
// raw 32-byte Ed25519 key or of its DER form.
UpdateSignature CheckUpdateSignature(std::string_view bytes, std::string_view signature,
                                     std::string_view publicKey);

// Reads `programPath` and `programPath` + ".sig" from their folder, verifies
// them and starts the verified bytes with the arguments {`programPath`,
// `argument`}, in the current folder, never through a shell, as a program of
// its own that outlives us however we end: a session of its own, default
// signals, /dev/null for its standard streams and, at descriptor 3, its own
// bytes, nothing else of ours. Nothing starts without a key or under an
// unusable one, from a folder that other users may write, or when anything
// fails; the log says why. False when nothing was started.
bool StartVerifiedUpdate(const std::string& programPath, std::string_view publicKey,
                         std::string_view argument);

// Tests: runs after the check, right before the start.
void SetUpdateStartSeam(std::function<void()> seam);

}  // namespace app
