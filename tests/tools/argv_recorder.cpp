// A stand-in for the update program: writes its arguments, one a line, to
// the file named by QVK_ARGV_RECORD, so a test can see how it was started;
// with QVK_SELF_RECORD set it first copies the bytes it runs from there, so a
// test can see what was started; with QVK_FD_RECORD set, before anything, the
// descriptors it was started with, one a line: its number and what it leads
// to ("1 /dev/null").
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool CopyOwnBytes(const char* target) {
  std::FILE* in = std::fopen("/proc/self/exe", "rb");
  if (!in) return false;
  std::FILE* out = std::fopen(target, "wb");
  bool ok = out != nullptr;
  char buffer[65536];
  size_t n = 0;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    ok = std::fwrite(buffer, 1, n, out) == n;
  ok = !std::ferror(in) && ok;
  std::fclose(in);
  return out && std::fclose(out) == 0 && ok;
}

bool RecordDescriptors(const char* target) {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return false;
  std::vector<int> numbers;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != dirfd(folder)) numbers.push_back(fd);
  }
  closedir(folder);
  std::sort(numbers.begin(), numbers.end());
  std::string lines;
  for (int fd : numbers) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char leadsTo[4096];
    const ssize_t size = readlink(link.c_str(), leadsTo, sizeof leadsTo);
    lines += std::to_string(fd) + " " +
             std::string(leadsTo, size > 0 ? static_cast<size_t>(size) : 0) + "\n";
  }
  std::FILE* out = std::fopen(target, "w");
  if (!out) return false;
  const bool written = std::fwrite(lines.data(), 1, lines.size(), out) == lines.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* fds = std::getenv("QVK_FD_RECORD"); fds && !RecordDescriptors(fds)) return 6;
  const char* record = std::getenv("QVK_ARGV_RECORD");
  if (!record) return 2;
  if (const char* self = std::getenv("QVK_SELF_RECORD"); self && !CopyOwnBytes(self)) return 5;
  std::FILE* out = std::fopen(record, "w");
  if (!out) return 3;
  for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  return std::fclose(out) == 0 ? 0 : 4;
}
