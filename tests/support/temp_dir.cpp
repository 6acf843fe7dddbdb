/*
 * Makes a uniquely named folder with mkdtemp under the system temporary folder, writes and reads
 * files relative to it, and deletes the whole tree on destruction; if creation fails, the path
 * stays empty and the destructor removes nothing.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  // mkdtemp fills in the six trailing X characters in place, so on success pattern becomes the
  // created folder's name.
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::Sub(std::string_view relative) const {
  return (path_ / fs::path(relative)).string();
}

bool TempDir::WriteFile(std::string_view relative, std::string_view content,
                        bool executable) const {
  fs::path file = path_ / fs::path(relative);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  {
    // The inner scope closes the stream before the permissions change, so the file is complete on
    // disk first.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out.write(content.data(), static_cast<std::streamsize>(content.size()))) return false;
  }
  if (executable) {
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    if (ec) return false;
  }
  return true;
}

std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace testsupport
