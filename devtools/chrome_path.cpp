/*
 * Finds a Chrome or Chromium executable on a Linux desktop and returns its path in code page 936.
 * FindChromePathIn tries four places in a fixed order and takes the first hit. First come desktop
 * entries under the XDG data folders that declare themselves http handlers, then fixed /opt
 * install paths under an optional root, then known command names on PATH, and last the launcher
 * files in the user's desktop folder. ChromeSearchPlaces carries every folder and search path,
 * either filled by FromEnvironment or built by the caller, so the search itself reads no
 * environment. ShortcutTarget and CurrentUserName reuse the same parsing and conversion.
 */
#include "devtools/chrome_path.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/codepage.h"
#include "platform/fs_path.h"

namespace devtools {

namespace fs = std::filesystem;

namespace {

constexpr std::array kChromeDesktopEntries = {
    "google-chrome.desktop",
    "google-chrome-stable.desktop",
    "chromium.desktop",
    "chromium-browser.desktop",
};

constexpr std::array kChromeInstallPaths = {
    "/opt/google/chrome/chrome",
    "/opt/google/chrome-beta/chrome",
    "/opt/google/chrome-unstable/chrome",
};

constexpr std::array kChromeCommands = {
    "google-chrome",
    "google-chrome-stable",
    "chromium",
    "chromium-browser",
};

constexpr std::array kDesktopLaunchers = {
    "google-chrome.desktop",
    "Google Chrome.desktop",
    "chromium.desktop",
    "Chromium.desktop",
};

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Empty parts are dropped: "/a::/b:" gives {"/a", "/b"}.
std::vector<std::string> SplitColons(std::string_view text) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    std::size_t colon = text.find(':');
    std::string_view part = text.substr(0, colon);
    if (!part.empty()) parts.emplace_back(part);
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  return parts;
}

bool IsExecutableFile(const fs::path& file) {
  std::error_code ec;
  // The file must be a regular file (a symlink is followed) and also executable for this process.
  return fs::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0;
}

std::string ToProgramText(const fs::path& path) {
  return platform::Utf8ToGbk(path.string());
}

// The program of an "Exec=" command line: the quoted first word or the plain
// one, after an "env NAME=value ..." prefix.
std::string ProgramOfCommand(std::string_view command) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < command.size();) {
    if (command[i] == ' ' || command[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    // A quote opens a word only at the word's start, and an unclosed quote makes the whole command
    // yield "".
    if (command[i] == '"') {
      std::size_t close = command.find('"', i + 1);
      if (close == std::string_view::npos) return {};
      word = command.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      std::size_t end = command.find_first_of(" \t", i);
      word = command.substr(i, end == std::string_view::npos ? end : end - i);
      i = end == std::string_view::npos ? command.size() : end;
    }
    words.push_back(std::move(word));
  }
  std::size_t first = 0;
  // For env LANG=C "/opt/x y/chrome" %U, the words are env, LANG=C, /opt/x y/chrome and %U, and
  // first moves on to index 2.
  if (!words.empty() && words[0] == "env") {
    first = 1;
    while (first < words.size() && words[first].find('=') != std::string::npos) ++first;
  }
  // A command made only of env and assignments yields "".
  return first < words.size() ? words[first] : std::string();
}

struct DesktopEntry {
  std::string exec;
  bool handlesWebAddresses = false;
};

// The keys of the "[Desktop Entry]" group that matter here.
DesktopEntry ReadDesktopEntry(const fs::path& file) {
  DesktopEntry entry;
  std::ifstream in(file);
  std::string line;
  bool inMainGroup = false;
  while (std::getline(in, line)) {
    // The trailing CR is stripped so that files with CRLF line ends compare the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) {
      // Any other group header ends the main group, and keys under it are ignored. The last Exec=
      // or MimeType= line in the group wins, and a file that cannot be opened gives an empty
      // entry.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    // The http scheme must appear as a whole item, followed by ';' or ending the line, so
    // x-scheme-handler/https on its own does not count.
    if (line.starts_with("Exec=")) entry.exec = line.substr(5);
    if (line.starts_with("MimeType="))
      entry.handlesWebAddresses = line.find("x-scheme-handler/http;") != std::string::npos ||
                                  line.ends_with("x-scheme-handler/http");
  }
  return entry;
}

std::string FindOnPath(std::string_view command, const std::string& path) {
  for (const std::string& folder : SplitColons(path)) {
    fs::path candidate = fs::path(folder) / fs::path(command);
    if (IsExecutableFile(candidate)) return candidate.string();
  }
  return {};
}

// A relative program is looked up on PATH, as the desktop would run it.
std::string ResolveProgram(const std::string& program, const std::string& path) {
  // A program that contains a slash is returned as written, without checking that it exists.
  if (program.empty() || program.find('/') != std::string::npos) return program;
  return FindOnPath(program, path);
}

std::string FromDesktopEntries(const ChromeSearchPlaces& places) {
  std::vector<std::string> folders;
  // The data home is searched before the data dirs, and within each folder the entry names are
  // tried in list order.
  if (!places.dataHome.empty()) folders.push_back(places.dataHome);
  for (const std::string& dir : SplitColons(places.dataDirs)) folders.push_back(dir);
  for (const std::string& folder : folders) {
    for (const char* name : kChromeDesktopEntries) {
      fs::path file = fs::path(folder) / "applications" / name;
      std::error_code ec;
      if (!fs::is_regular_file(file, ec)) continue;
      DesktopEntry entry = ReadDesktopEntry(file);
      if (!entry.handlesWebAddresses || entry.exec.empty()) continue;
      std::string program = ResolveProgram(ProgramOfCommand(entry.exec), places.path);
      if (!program.empty()) return program;
    }
  }
  return {};
}

std::string FromInstallPaths(const ChromeSearchPlaces& places) {
  for (const char* path : kChromeInstallPaths) {
    // The root is joined by plain concatenation: a root of "/mnt/sys" gives
    // "/mnt/sys/opt/google/chrome/chrome".
    fs::path file = places.root.empty() ? fs::path(path) : fs::path(places.root + path);
    if (IsExecutableFile(file)) return file.string();
  }
  return {};
}

std::string FromCommands(const ChromeSearchPlaces& places) {
  for (const char* command : kChromeCommands) {
    std::string found = FindOnPath(command, places.path);
    if (!found.empty()) return found;
  }
  return {};
}

std::string FromDesktopFolder(const ChromeSearchPlaces& places) {
  if (places.desktopFolder.empty()) return {};
  std::error_code ec;
  // A read error ends the scan silently. Entries come in directory order, and the first file named
  // like a launcher decides the result, even when its program resolves to "".
  for (fs::directory_iterator it(places.desktopFolder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const char* launcher : kDesktopLaunchers)
      if (name == launcher)
        return ResolveProgram(ProgramOfCommand(ReadDesktopEntry(it->path()).exec), places.path);
  }
  return {};
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  // HOME wins; the password entry is consulted only when HOME is unset or empty.
  if (passwd* user = getpwuid(geteuid()); user && user->pw_dir) return user->pw_dir;
  return {};
}

// XDG_DESKTOP_DIR of user-dirs.dirs: a line XDG_DESKTOP_DIR="$HOME/Desktop".
std::string DesktopFolderOf(const std::string& home) {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    if (!line.starts_with(kKey)) continue;
    std::string value = line.substr(kKey.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // With home /home/u, "$HOME/Desk" becomes /home/u/Desk. A value that is still not absolute is
    // skipped, and later lines are tried.
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  // Without a usable line, the default is the home folder plus /Desktop, or "" when there is no
  // home.
  return home.empty() ? std::string() : home + "/Desktop";
}

}  // namespace

ChromeSearchPlaces ChromeSearchPlaces::FromEnvironment() {
  ChromeSearchPlaces places;
  const std::string home = HomeFolder();
  places.dataHome = Env("XDG_DATA_HOME");
  if (places.dataHome.empty() && !home.empty()) places.dataHome = home + "/.local/share";
  places.dataDirs = Env("XDG_DATA_DIRS");
  // An unset or empty XDG_DATA_DIRS falls back to these two folders, searched in this order.
  if (places.dataDirs.empty()) places.dataDirs = "/usr/local/share:/usr/share";
  places.path = Env("PATH");
  places.desktopFolder = DesktopFolderOf(home);
  return places;
}

std::string FindChromePathIn(const ChromeSearchPlaces& places) {
  for (auto place : {FromDesktopEntries, FromInstallPaths, FromCommands, FromDesktopFolder}) {
    std::string found = place(places);
    // Only the winning path is converted to code page 936; the search works on native UTF-8 paths
    // throughout.
    if (!found.empty()) return ToProgramText(found);
  }
  return {};
}

std::string FindChromePath() {
  return FindChromePathIn(ChromeSearchPlaces::FromEnvironment());
}

std::string CurrentUserName() {
  passwd* user = getpwuid(geteuid());
  return user && user->pw_name ? platform::Utf8ToGbk(user->pw_name) : std::string();
}

std::string ShortcutTarget(std::string_view path) {
  // Any path that contains ".desktop" anywhere is tried; other paths yield "" at once.
  if (path.find(".desktop") == std::string_view::npos) return {};
  fs::path file = platform::FsPath(path);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {};
  std::string program = ProgramOfCommand(ReadDesktopEntry(file).exec);
  // A relative program is looked up on the current PATH, giving "" when it is not found there.
  if (!program.empty() && program.find('/') == std::string::npos)
    program = FindOnPath(program, Env("PATH"));
  return platform::Utf8ToGbk(program);
}

}  // namespace devtools
