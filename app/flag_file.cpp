/*
 * Builds, tests and writes the per-video flag files under the program's log folder. Every entry
 * point goes through FlagFilePath, so an id that is not all ASCII digits never becomes a path, and
 * HasFlagFile and WriteFlagFile both answer false for it.
 */
#include "app/flag_file.h"

#include <algorithm>
#include <system_error>

#include "app/program_folder.h"
#include "foundation/utilities.h"
#include "platform/file_bytes.h"
#include "platform/fs_path.h"

namespace app {
namespace {

constexpr std::string_view kFlagFolder = "log";
constexpr std::string_view kFlagExtension = ".kuq";

}  // namespace

bool IsFlagFileId(std::string_view videoId) {
  return !videoId.empty() &&
         std::all_of(videoId.begin(), videoId.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string FlagFilePath(std::string_view videoId) {
  if (!IsFlagFileId(videoId)) return {};
  return ProgramPath(std::string(kFlagFolder) + "/" + std::string(videoId) +
                     std::string(kFlagExtension));
}

bool HasFlagFile(std::string_view videoId) {
  const std::string path = FlagFilePath(videoId);
  // Only existence is tested; the content is not read.
  return !path.empty() && foundation::FileExists(path);
}

bool WriteFlagFile(std::string_view videoId) {
  const std::string path = FlagFilePath(videoId);
  if (path.empty()) return false;
  std::error_code ec;
  // A failure to make the folder is ignored here; ReplaceFileBytes then fails, and its result is
  // the answer.
  std::filesystem::create_directories(platform::FsPath(ProgramPath(kFlagFolder)), ec);
  return platform::ReplaceFileBytes(platform::FsPath(path), "1");
}

}  // namespace app
