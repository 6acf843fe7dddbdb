/*
 * Reads a regular file whole into a string, and replaces a file by writing a sibling named after
 * the process and renaming it over the target.
 */
#include "platform/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {

std::optional<std::string> ReadFileBytes(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

bool ReplaceFileBytes(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
  std::filesystem::path temp = file;
  temp += ".~" + std::to_string(getpid());
  // The pid suffix keeps two processes apart; a leftover from an earlier process with the same pid
  // is removed first, since O_EXCL would refuse it.
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  bool ok = written == bytes.size();
  // A failed close also counts as failure, so the rename happens only after every byte was written
  // and closed.
  ok = close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace platform
