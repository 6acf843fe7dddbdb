// The per-account folder beside the program: named after the account's
// nickname, reduced to the characters every file system takes.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The account's texts as the capture last saw them.
struct AccountTexts {
  std::string nickname;
  std::string secUid;
  std::string uid;
};
// A copy taken under gAccountLock.
AccountTexts CopyAccountTexts();

// Keeps, in order, the ASCII digits and letters and the CJK ideographs
// U+4E00 to U+9FA5 of a code page 936 text; drops every other character.
// A nickname without any gives the empty text.
std::string SanitizeName(std::string_view text);

// The program's folder, the sanitised nickname and `relative` ("L.ini",
// "LData/<date>/LData.txt"); with an empty name, the file lies directly in
// the program's folder.
std::string AccountPath(std::string_view nickname, std::string_view relative);

// Makes the folders on the way to a file (code page 936 path); false when
// they are not there afterwards.
bool MakeFolderOf(const std::string& path);
// Writes a whole file, making its folders first. False when it could not.
bool WriteAccountFile(const std::string& path, std::string_view bytes);

// An answer's text as one INI value: CR and LF become spaces, so a peer's
// answer cannot add lines of its own to the file.
std::string OneLine(std::string_view text);

}  // namespace app
