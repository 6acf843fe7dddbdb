// The update program beside the program runs only when it is the maker's: a
// detached Ed25519 signature by the maker's key (a setting) must verify over
// the exact bytes that are started. Those bytes are copied into a folder of
// our own first, so nobody can swap the file between the check and the start.
#pragma once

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

// Reads `programPath` and `programPath` + ".sig", verifies them, writes the
// bytes to a new owner-only folder beside the program and starts that copy
// with the arguments {copy's path, `argument`}, in the current folder, never
// through a shell. False (and nothing started) on any failure.
bool StartVerifiedUpdate(const std::string& programPath, std::string_view publicKey,
                         std::string_view argument);

}  // namespace app
