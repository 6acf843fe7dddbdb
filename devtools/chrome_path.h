// Finding the installed Google Chrome (or Chromium) for the launch.
//
// Places, in order; the first that answers wins:
//  1. the desktop entry of Chrome's web-address handler in the XDG application
//     folders (user's first): the program of its "Exec=" line, not tested for
//     existence;
//  2. Google Chrome's usual install locations, where the file exists;
//  3. the usual commands on PATH;
//  4. a launcher on the user's desktop folder: the program of its "Exec=" line.
// The names of each place are the tables of chrome_path.cpp (and README.md).
#pragma once

#include <string>
#include <string_view>

namespace devtools {

// Full path of the browser's executable (code page 936), or "".
std::string FindChromePath();
// The name of the user the process runs as, or "".
std::string CurrentUserName();
// The program that a launcher file ("*.desktop") starts, or "".
std::string ShortcutTarget(std::string_view path);

// Where FindChromePath looks; FromEnvironment() gives the real places. Tests
// point them at a folder of their own.
struct ChromeSearchPlaces {
  std::string root{};           // prefix of the fixed install locations, "" for "/"
  std::string dataHome{};       // $XDG_DATA_HOME, or $HOME/.local/share
  std::string dataDirs{};       // $XDG_DATA_DIRS, or /usr/local/share:/usr/share
  std::string path{};           // $PATH
  std::string desktopFolder{};  // XDG_DESKTOP_DIR of user-dirs.dirs, or $HOME/Desktop

  static ChromeSearchPlaces FromEnvironment();
};
std::string FindChromePathIn(const ChromeSearchPlaces& places);

}  // namespace devtools
