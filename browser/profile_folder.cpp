/*
 * Prepares the browser's profile folder. It tells whether a running browser holds the folder by
 * reading Chromium's SingletonLock link. It can empty the folder and re-create it with owner-only
 * permissions, copy a template's top-level and Default files into it, and copy user extension
 * folders under it. Every file step uses std::error_code, so failures show only in the returned
 * flag or path. PrepareProfileFolder calls CopyProfileTemplate itself, and only after a clear.
 */
#include "browser/profile_folder.h"

#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>

#include "platform/fs_path.h"

namespace browser {

namespace fs = std::filesystem;

namespace {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back and the buffer starts zeroed, so the name stays terminated even when
  // gethostname truncates it.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool IsLivePid(pid_t pid) {
  // Signal 0 only probes. EPERM means the process exists but belongs to another user, so it still
  // counts as live.
  return kill(pid, 0) == 0 || errno == EPERM;
}

fs::path HomeFolder() {
  // HOME wins when it is set and not empty; the password entry is the fallback, and an empty path
  // means neither is known.
  if (const char* home = getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

// Links resolved, and "a/" the same as "a".
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  // A trailing separator leaves an empty filename, so /tmp/p/ becomes /tmp/p here. The root "/"
  // has no relative path and is left as it is.
  if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  return resolved;
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  // An empty path never matches, so an unknown home folder blocks nothing.
  return !a.empty() && !b.empty() && Resolved(a) == Resolved(b);
}

void CopyOrdinaryFiles(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Only the top level is read. A listing error ends the loop, while a file that fails to copy is
  // skipped.
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    fs::copy_file(it->path(), to / it->path().filename(), fs::copy_options::overwrite_existing,
                  fileEc);
  }
}

bool IsPlainName(std::string_view name) {
  // Rejects names like "..", "a/b" or "a\b", which would point outside a single folder directly
  // under the profile.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

bool IsDataDirLocked(std::string_view folder) {
  std::error_code ec;
  const fs::path dir = platform::FsPath(folder);
  if (folder.empty() || !fs::is_directory(dir, ec)) return false;
  // Chromium's own lock: renaming a running browser's profile succeeds on
  // Linux, so only the lock tells.
  const fs::path lock = dir / "SingletonLock";
  const fs::file_status status = fs::symlink_status(lock, ec);
  if (ec || !fs::exists(status)) return false;
  // A lock that exists but is not a link cannot give a pid, so it counts as held.
  if (!fs::is_symlink(status)) return true;
  const std::string target = fs::read_symlink(lock, ec).string();
  // The pid follows the last hyphen, so a host name with hyphens still splits: "my-host-4321"
  // gives host "my-host" and pid 4321.
  const std::size_t cut = target.rfind('-');
  if (ec || cut == std::string::npos) return true;
  const std::string_view pidText = std::string_view(target).substr(cut + 1);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
  if (error != std::errc() || end != pidText.data() + pidText.size() || pid <= 0) return true;
  // A pid on another host cannot be probed from here, so that lock counts as held.
  if (target.substr(0, cut) != HostName()) return true;
  return IsLivePid(pid);
}

bool PrepareProfileFolder(std::string_view folder, bool clear, std::string_view templateFolder) {
  std::error_code ec;
  const fs::path dir = platform::FsPath(folder);
  if (clear) {
    // Refuses to empty / or the home folder, compared after links and trailing separators are
    // resolved, before anything is removed.
    if (SameFolder(dir, "/") || SameFolder(dir, HomeFolder())) return false;
    fs::remove_all(dir, ec);
  }
  // Without clear, this only creates a missing folder; an existing folder keeps its contents and
  // permissions.
  if (!fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    // Cookies and stored passwords live here.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  // The template is copied only after a clear, so an existing profile never gets template files
  // over it.
  if (clear && !templateFolder.empty()) CopyProfileTemplate(folder, templateFolder);
  // The removal and creation errors are not checked one by one; this final directory test decides
  // the result.
  return fs::is_directory(dir, ec);
}

void CopyProfileTemplate(std::string_view profileFolder, std::string_view templateFolder) {
  const fs::path profile = platform::FsPath(profileFolder);
  const fs::path source = platform::FsPath(templateFolder);
  CopyOrdinaryFiles(source, profile);
  std::error_code ec;
  // Default is created even when the template has none; the copy into it then finds nothing to
  // copy.
  fs::create_directories(profile / "Default", ec);
  CopyOrdinaryFiles(source / "Default", profile / "Default");
}

std::string CopyUserExtension(const ExtensionFolder& extension, std::string_view profileFolder) {
  // The name picks the folder that is deleted first: it must stay inside the profile.
  if (!IsPlainName(extension.name)) return {};
  const std::string target = platform::JoinPath(profileFolder, extension.name);
  const fs::path to = platform::FsPath(target);
  const fs::path from = platform::FsPath(extension.sourceFolder);
  std::error_code ec;
  if (extension.sourceFolder.empty() || !fs::is_directory(from, ec)) return {};
  // The old copy is removed first so that files dropped from the source do not linger. A source
  // that is missing or not a folder has already returned before anything is deleted.
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  // ec now holds only the copy's outcome, because each call with an error code overwrites it.
  return ec ? std::string() : target;
}

}  // namespace browser
