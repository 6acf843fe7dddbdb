/*
 * Converts between the program's code page 936 paths and the UTF-8 paths the file system takes,
 * and builds paths from folder and name.
 */
#include "platform/fs_path.h"

#include <algorithm>

#include "platform/codepage.h"

namespace platform {

std::filesystem::path FsPath(std::string_view gbkPath) {
  std::string utf8 = GbkToUtf8(gbkPath);
  // Replacing after conversion matters: a code page 936 trail byte can be 0x5C, but UTF-8 never
  // holds 0x5C inside a multibyte character.
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return std::filesystem::path(utf8);
}

std::string FromFsPath(const std::filesystem::path& path) { return Utf8ToGbk(path.string()); }

std::string JoinPath(std::string_view folder, std::string_view name) {
  auto isSep = [](char c) { return c == '/' || c == '\\'; };
  while (!folder.empty() && isSep(folder.back())) folder.remove_suffix(1);
  while (!name.empty() && isSep(name.front())) name.remove_prefix(1);
  std::string joined(folder);
  joined += '/';
  joined += name;
  return joined;
}

std::string ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return FromFsPath(exe.parent_path());
}

}  // namespace platform
