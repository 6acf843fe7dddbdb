// Whole files in and out, for the program's small files and its libraries.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The bytes of a regular file; nothing for anything else (a folder, a pipe
// that would block) or a file that cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& file);

// Writes `bytes` to a sibling of `file` and renames it over `file`: a reader
// never sees half a file, and whoever holds the old one open or mapped keeps
// it whole. False (and nothing changed) when any step fails.
bool ReplaceFileBytes(const std::filesystem::path& file, std::string_view bytes,
                      mode_t mode = 0644);

}  // namespace platform
