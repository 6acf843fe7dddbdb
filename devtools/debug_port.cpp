#include "devtools/debug_port.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace devtools {

namespace {

constexpr int kLowPort = 30000;
constexpr int kHighPort = 40000;
constexpr int kMaxDraws = 2000;

std::string gProcRoot = "/proc";

std::uint32_t CounterLow32() {
#if defined(__x86_64__) || defined(__i386__)
  return static_cast<std::uint32_t>(__rdtsc());
#else
  return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// The socket inode of the first row of a /proc/net table (IPv4 or IPv6) whose
// local port is `port` and that a socket backs: -1 when no row has the port, 0
// when only rows no socket inode backs (TIME_WAIT) have it.
long long InodeOfPort(const std::string& table, int port) {
  std::ifstream in(table);
  std::string line;
  if (!std::getline(in, line)) return -1;  // header
  long long found = -1;
  while (std::getline(in, line)) {
    // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode",
    // the local address "HEX:PORT" with 8 hex digits (IPv4) or 32 (IPv6).
    std::istringstream fields(line);
    std::string slot, local, skipped;
    unsigned long long inode = 0;
    fields >> slot >> local;
    for (int i = 0; i < 7; ++i) fields >> skipped;
    if (!(fields >> inode)) continue;
    const std::size_t colon = local.rfind(':');
    if (colon == std::string::npos) continue;
    char* end = nullptr;
    const unsigned long localPort = std::strtoul(local.c_str() + colon + 1, &end, 16);
    if (end == local.c_str() + colon + 1 || *end != '\0') continue;
    if (static_cast<long>(localPort) != port) continue;
    // A TIME_WAIT row (inode 0) of an old connection may come before the live
    // socket that now has the port: a row with a socket wins.
    if (inode != 0) return static_cast<long long>(inode);
    found = 0;
  }
  return found;
}

// The first process, in /proc order, holding a descriptor of the socket inode.
int ProcessOfInode(unsigned long long inode) {
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = opendir(gProcRoot.c_str());
  if (!proc) return 0;
  int owner = 0;
  while (owner == 0) {
    dirent* entry = readdir(proc);
    if (!entry) break;
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    const std::string fdFolder = gProcRoot + "/" + entry->d_name + "/fd";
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

// Who holds a local port, as far as this process can tell.
struct PortHolder {
  bool held = false;       // a row of a table has the port
  bool ownerless = false;  // that row's socket belongs to no process (TIME_WAIT)
  int pid = 0;             // 0 when no process or the owner could not be found
};

PortHolder HolderOfPort(int port) {
  PortHolder holder;
  // A listener on [::] holds the IPv4 port too: every table counts, IPv6 ones
  // included.
  for (const char* table : {"/net/tcp", "/net/tcp6", "/net/udp", "/net/udp6"}) {
    const long long inode = InodeOfPort(gProcRoot + table, port);
    if (inode < 0) continue;
    if (inode == 0) {
      holder = {true, true, 0};
      continue;
    }
    return {true, false, ProcessOfInode(static_cast<unsigned long long>(inode))};
  }
  return holder;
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
  return HolderOfPort(port).pid;
}

bool IsPortFree(int port, int mode) {
  if (mode != 0) return CanListenOn(port);
  // Another user's process cannot be looked into (/proc/PID/fd is closed to
  // us): its socket still holds the port, though its owner stays unknown.
  const PortHolder holder = HolderOfPort(port);
  return !holder.held || holder.ownerless;
}

namespace detail {
void SetProcRootForTesting(std::string root) {
  gProcRoot = root.empty() ? "/proc" : std::move(root);
}
}  // namespace detail

int PickFreeDebugPort(int mode) {
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    int port = static_cast<int>(RandomInRange(kLowPort, kHighPort));
    if (IsPortFree(port, mode)) return port;
  }
  return -1;
}

}  // namespace devtools
