#include "app/account_folder.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "app/globals.h"
#include "app/program_folder.h"
#include "foundation/http_text.h"
#include "platform/codepage.h"
#include "platform/file_bytes.h"
#include "platform/fs_path.h"

namespace app {
namespace {

bool KeptCharacter(std::string_view c) {
  if (c.size() == 1) {
    const char b = c[0];
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
  }
  if (c.size() != 2) return false;
  const std::u16string wide = platform::ToWide(c, platform::kCodePageGbk);
  return wide.size() == 1 && wide[0] >= u'\u4e00' && wide[0] <= u'\u9fa5';
}

}  // namespace

AccountTexts CopyAccountTexts() {
  std::lock_guard lock(gAccountLock);
  return {gNickname, gSecUid, gAccountUid};
}

std::string SanitizeName(std::string_view text) {
  std::vector<std::string> characters;
  foundation::SplitCharacters(text, characters);
  std::string kept;
  for (const std::string& c : characters)
    if (KeptCharacter(c)) kept += c;
  return kept;
}

std::string AccountPath(std::string_view nickname, std::string_view relative) {
  return ProgramPath(SanitizeName(nickname) + "/" + std::string(relative));
}

bool MakeFolderOf(const std::string& path) {
  const std::filesystem::path folder = platform::FsPath(path).parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

bool WriteAccountFile(const std::string& path, std::string_view bytes) {
  return MakeFolderOf(path) && platform::ReplaceFileBytes(platform::FsPath(path), bytes);
}

std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

}  // namespace app
