#include "devtools/debug_port.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace devtools {

namespace {

constexpr int kLowPort = 30000;
constexpr int kHighPort = 40000;
constexpr int kMaxDraws = 2000;

std::uint32_t CounterLow32() {
#if defined(__x86_64__) || defined(__i386__)
  return static_cast<std::uint32_t>(__rdtsc());
#else
  return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// The socket inode of the first row of a /proc/net table whose local port is
// `port`: -1 when no row has it, 0 for a row that no socket inode backs (TIME_WAIT).
long long InodeOfPort(const char* table, int port) {
  std::ifstream in(table);
  std::string line;
  if (!std::getline(in, line)) return -1;  // header
  while (std::getline(in, line)) {
    // "  sl  local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode"
    unsigned localAddress = 0, localPort = 0;
    char remote[64], state[8], queues[40], timer[40], retransmits[16];
    unsigned uid = 0, timeout = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line.c_str(), " %*d: %8X:%4X %63s %7s %39s %39s %15s %u %u %llu", &localAddress,
                    &localPort, remote, state, queues, timer, retransmits, &uid, &timeout,
                    &inode) != 10)
      continue;
    if (static_cast<int>(localPort) == port) return static_cast<long long>(inode);
  }
  return -1;
}

// The first process, in /proc order, holding a descriptor of the socket inode.
int ProcessOfInode(unsigned long long inode) {
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  int owner = 0;
  while (owner == 0) {
    dirent* entry = readdir(proc);
    if (!entry) break;
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    const std::string fdFolder = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = opendir(fdFolder.c_str());
    if (!fds) continue;
    while (dirent* fd = readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      char target[64];
      const std::string link = fdFolder + "/" + fd->d_name;
      ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
      if (size <= 0) continue;
      if (std::string_view(target, static_cast<std::size_t>(size)) == wanted) {
        owner = static_cast<int>(pid);
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return owner;
}

int OwnerFromTable(const char* table, int port, bool* found) {
  long long inode = InodeOfPort(table, port);
  *found = inode >= 0;
  if (inode <= 0) return 0;
  return ProcessOfInode(static_cast<unsigned long long>(inode));
}

bool CanListenOn(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 1) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::uint32_t RandomInRange(std::uint32_t low, std::uint32_t high) {
  // A reversed range would wrap into a draw across nearly all of 2^32.
  if (low > high) return low;
  const std::uint32_t span = high - low + 1;  // 0 only for the full 2^32 range, which callers avoid
  std::uint32_t value = CounterLow32() * 23u + 7u;
  return span == 0 ? value : low + value % span;
}

int PortOwnerPid(int port) {
  bool found = false;
  int owner = OwnerFromTable("/proc/net/tcp", port, &found);
  if (found) return owner;
  return OwnerFromTable("/proc/net/udp", port, &found);
}

bool IsPortFree(int port, int mode) {
  if (mode == 0) return PortOwnerPid(port) == 0;
  return CanListenOn(port);
}

int PickFreeDebugPort(int mode) {
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    int port = static_cast<int>(RandomInRange(kLowPort, kHighPort));
    if (IsPortFree(port, mode)) return port;
  }
  return -1;
}

}  // namespace devtools
