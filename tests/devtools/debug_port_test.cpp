#include "devtools/debug_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace devtools {
namespace {

// A socket of this process, closed with the object.
class Socket {
 public:
  Socket(int family, int type) : fd_(::socket(family, type | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

  // Binds to loopback on a port below the kernel's ephemeral range, where no
  // outgoing connection of a test running alongside can take it once released.
  int BindLoopbackOutsideEphemeralRange() {
    for (int port = 20000 + getpid() % 5000; port < 30000; ++port) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port));
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return port;
    }
    return 0;
  }

  // Binds to loopback on a port of the system's choosing and returns it; 0 on failure.
  int BindLoopback() {
    if (family() == AF_INET6) return BindIpv6(in6addr_loopback, true);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    return LocalPort();
  }
  // Binds to every address, IPv6 and, through the same socket, IPv4.
  int BindAnyDualStack() { return BindIpv6(in6addr_any, false); }
  int BindIpv6(const in6_addr& address, bool ipv6Only) {
    int only = ipv6Only ? 1 : 0;
    setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    return LocalPort();
  }
  int LocalPort() const {
    sockaddr_storage a{};
    socklen_t size = sizeof a;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0) return 0;
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  }

 private:
  int family() const {
    sockaddr_storage a{};
    socklen_t size = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    return a.ss_family;
  }
  int fd_;
};

TEST(PortRandom, StaysWithinBothEnds) {
  struct Case {
    std::uint32_t low, high;
  };
  for (Case c : {Case{30000, 40000}, Case{60, 60}, Case{0, 1}, Case{4294967290u, 4294967295u}}) {
    for (int i = 0; i < 5000; ++i) {
      std::uint32_t value = RandomInRange(c.low, c.high);
      ASSERT_GE(value, c.low);
      ASSERT_LE(value, c.high);
    }
  }
  EXPECT_EQ(RandomInRange(60, 60), 60u);
}

TEST(PortRandom, ReversedRangeGivesItsLowEnd) {
  for (int i = 0; i < 100; ++i) ASSERT_EQ(RandomInRange(100, 90), 100u);
  EXPECT_EQ(RandomInRange(1, 0), 1u);
}

TEST(PortOwner, ListeningTcpSocketIsOursAndNotFree) {
  Socket listener(AF_INET, SOCK_STREAM);
  int port = listener.BindLoopback();
  ASSERT_GT(port, 0);
  ASSERT_EQ(listen(listener.fd(), 4), 0);
  EXPECT_EQ(PortOwnerPid(port), getpid());
  EXPECT_FALSE(IsPortFree(port, 0));
  EXPECT_FALSE(IsPortFree(port, 1));
}

TEST(PortOwner, EstablishedConnectionHoldsItsLocalPort) {
  Socket listener(AF_INET, SOCK_STREAM);
  int serverPort = listener.BindLoopback();
  ASSERT_GT(serverPort, 0);
  ASSERT_EQ(listen(listener.fd(), 4), 0);
  Socket client(AF_INET, SOCK_STREAM);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(serverPort));
  ASSERT_EQ(connect(client.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int clientPort = client.LocalPort();
  EXPECT_EQ(PortOwnerPid(clientPort), getpid());
  EXPECT_FALSE(IsPortFree(clientPort, 0));
}

TEST(PortOwner, UdpSocketIsOurs) {
  Socket udp(AF_INET, SOCK_DGRAM);
  int port = udp.BindLoopback();
  ASSERT_GT(port, 0);
  EXPECT_EQ(PortOwnerPid(port), getpid());
  EXPECT_FALSE(IsPortFree(port, 0));
}

// A port held over IPv6 only is taken too: a listener on [::] holds the IPv4
// port as well, so nothing else can listen on 127.0.0.1 there.
TEST(PortOwner, Ipv6SocketsAreOursAndNotFree) {
  struct Case {
    const char* name;
    int type;
    bool dualStack;
  };
  for (const Case c :
       {Case{"[::] listener", SOCK_STREAM, true}, Case{"[::1] listener", SOCK_STREAM, false},
        Case{"[::1] udp", SOCK_DGRAM, false}}) {
    SCOPED_TRACE(c.name);
    Socket socket(AF_INET6, c.type);
    const int port = c.dualStack ? socket.BindAnyDualStack() : socket.BindLoopback();
    if (port == 0) GTEST_SKIP() << "no IPv6 here";
    if (c.type == SOCK_STREAM) {
      ASSERT_EQ(listen(socket.fd(), 4), 0);
    }
    EXPECT_EQ(PortOwnerPid(port), getpid());
    EXPECT_FALSE(IsPortFree(port, 0));
    if (c.dualStack) {
      EXPECT_FALSE(IsPortFree(port, 1));
    }
  }
}

TEST(PortOwner, ReleasedPortHasNoOwner) {
  int port = 0;
  {
    Socket udp(AF_INET, SOCK_DGRAM);
    port = udp.BindLoopbackOutsideEphemeralRange();
  }
  ASSERT_GT(port, 0);
  EXPECT_EQ(PortOwnerPid(port), 0);
  EXPECT_TRUE(IsPortFree(port, 1));
}

TEST(PortPick, GivesAFreePortOfTheRange) {
  for (int mode : {0, 1}) {
    int port = PickFreeDebugPort(mode);
    ASSERT_GE(port, 30000);
    ASSERT_LE(port, 40000);
    EXPECT_EQ(PortOwnerPid(port), 0);
  }
}

constexpr const char* kLoopbackIpv4 = "0100007F";
constexpr const char* kAnyIpv6 = "00000000000000000000000000000000";
constexpr const char* kLoopbackIpv6 = "00000000000000000000000001000000";
constexpr const char* kProcHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n";

// One row of a /proc/net table; the remote address is as wide as the local one.
std::string ProcRow(int slot, int port, const char* state, int inode,
                    const char* address = kLoopbackIpv4) {
  const std::string remote(std::strlen(address), '0');
  char line[300];
  std::snprintf(line, sizeof line,
                "%4d: %s:%04X %s:0000 %s 00000000:00000000 00:00000000 00000000  "
                "1000        0 %d 1 0000000000000000 100 0 0 10 0\n",
                slot, address, port, remote.c_str(), state, inode);
  return line;
}

// /proc as another user sees it: the tables list every socket, but only the
// folders of the user's own processes can be looked into.
TEST(PortOwner, SocketOfAnOwnerThatCannotBeFoundStillHoldsItsPort) {
  testsupport::TempDir proc;
  const std::string header = kProcHeader;
  // 31001 another user's listener, 31002 a connection in TIME_WAIT (no socket
  // inode), 31003 a listener of process 4242 whose folder can be read, 31005 an
  // old connection's TIME_WAIT row listed before 4242's live connection; over
  // IPv6, 31006 another user's listener on [::], 31007 4242's, 31008 another
  // user's UDP socket on [::1].
  ASSERT_TRUE(
      proc.WriteFile("net/tcp", header + ProcRow(0, 31001, "0A", 910001) +
                                    ProcRow(1, 31002, "06", 0) + ProcRow(2, 31003, "0A", 910003) +
                                    ProcRow(3, 31005, "06", 0) + ProcRow(4, 31005, "01", 910005)));
  ASSERT_TRUE(proc.WriteFile("net/tcp6", header + ProcRow(0, 31006, "0A", 910006, kAnyIpv6) +
                                             ProcRow(1, 31007, "0A", 910007, kAnyIpv6)));
  ASSERT_TRUE(proc.WriteFile("net/udp", header));
  ASSERT_TRUE(proc.WriteFile("net/udp6", header + ProcRow(0, 31008, "07", 910008, kLoopbackIpv6)));
  ASSERT_TRUE(proc.WriteFile("4242/fd/.keep", ""));
  std::filesystem::create_symlink("socket:[910003]", proc.Path() / "4242/fd/7");
  std::filesystem::create_symlink("socket:[910005]", proc.Path() / "4242/fd/8");
  std::filesystem::create_symlink("socket:[910007]", proc.Path() / "4242/fd/9");
  detail::SetProcRootForTesting(proc.Path().string());

  struct Case {
    int port;
    int owner;
    bool free;
  };
  for (const Case c : {Case{31001, 0, false}, Case{31002, 0, true}, Case{31003, 4242, false},
                       Case{31004, 0, true}, Case{31005, 4242, false}, Case{31006, 0, false},
                       Case{31007, 4242, false}, Case{31008, 0, false}}) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(PortOwnerPid(c.port), c.owner);
    EXPECT_EQ(IsPortFree(c.port, 0), c.free);
  }
  detail::SetProcRootForTesting("");
}

// The choice of a free port passes over every port some socket holds: here
// every odd port of the range, half of them by another user's sockets (over
// IPv4 and IPv6), half by listeners on [::] of a process that can be found.
TEST(PortPick, PassesOverPortsHeldOverIpv6OrByOwnersThatCannotBeFound) {
  testsupport::TempDir proc;
  std::string tcp = kProcHeader, tcp6 = kProcHeader;
  int slot = 0;
  for (int port = 30001; port < 40000; port += 2, ++slot) {
    if (port % 4 == 1)
      tcp6 += ProcRow(slot, port, "0A", 920000, kAnyIpv6);  // 4242's
    else if (port % 8 == 3)
      tcp6 += ProcRow(slot, port, "0A", 930000 + slot, kAnyIpv6);
    else
      tcp += ProcRow(slot, port, "0A", 930000 + slot);
  }
  ASSERT_TRUE(proc.WriteFile("net/tcp", tcp));
  ASSERT_TRUE(proc.WriteFile("net/tcp6", tcp6));
  ASSERT_TRUE(proc.WriteFile("net/udp", kProcHeader));
  ASSERT_TRUE(proc.WriteFile("net/udp6", kProcHeader));
  ASSERT_TRUE(proc.WriteFile("4242/fd/.keep", ""));
  std::filesystem::create_symlink("socket:[920000]", proc.Path() / "4242/fd/3");
  detail::SetProcRootForTesting(proc.Path().string());
  ASSERT_EQ(PortOwnerPid(30001), 4242);

  // Half the range is free: a pick that took held ports would show one soon.
  for (int pick = 0; pick < 20; ++pick) {
    const int port = PickFreeDebugPort();
    EXPECT_EQ(port % 2, 0) << port;
    EXPECT_GE(port, 30000);
  }
  detail::SetProcRootForTesting("");
}

}  // namespace
}  // namespace devtools
