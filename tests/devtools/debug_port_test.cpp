#include "devtools/debug_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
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
    if (family() == AF_INET6) {
      int only = 1;
      setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    }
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

TEST(PortOwner, PortUsedOnlyOverIpv6CountsAsFree) {
  Socket listener(AF_INET6, SOCK_STREAM);
  int port = listener.BindLoopback();
  if (port == 0) GTEST_SKIP() << "no IPv6 loopback here";
  ASSERT_EQ(listen(listener.fd(), 4), 0);
  EXPECT_EQ(PortOwnerPid(port), 0);
  EXPECT_TRUE(IsPortFree(port, 0));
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

// /proc as another user sees it: the tables list every socket, but only the
// folders of the user's own processes can be looked into.
TEST(PortOwner, SocketOfAnOwnerThatCannotBeFoundStillHoldsItsPort) {
  testsupport::TempDir proc;
  const std::string header =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n";
  auto row = [](int slot, int port, const char* state, int inode) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "%4d: 0100007F:%04X 00000000:0000 %s 00000000:00000000 00:00000000 00000000  "
                  "1000        0 %d 1 0000000000000000 100 0 0 10 0\n",
                  slot, port, state, inode);
    return std::string(line);
  };
  // 31001 another user's listener, 31002 a connection in TIME_WAIT (no socket
  // inode), 31003 a listener of process 4242 whose folder can be read, 31005 an
  // old connection's TIME_WAIT row listed before 4242's live connection.
  ASSERT_TRUE(proc.WriteFile("net/tcp", header + row(0, 31001, "0A", 910001) +
                                            row(1, 31002, "06", 0) + row(2, 31003, "0A", 910003) +
                                            row(3, 31005, "06", 0) + row(4, 31005, "01", 910005)));
  ASSERT_TRUE(proc.WriteFile("net/udp", header));
  ASSERT_TRUE(proc.WriteFile("4242/fd/.keep", ""));
  std::filesystem::create_symlink("socket:[910003]", proc.Path() / "4242/fd/7");
  std::filesystem::create_symlink("socket:[910005]", proc.Path() / "4242/fd/8");
  detail::SetProcRootForTesting(proc.Path().string());

  struct Case {
    int port;
    int owner;
    bool free;
  };
  for (const Case c : {Case{31001, 0, false}, Case{31002, 0, true}, Case{31003, 4242, false},
                       Case{31004, 0, true}, Case{31005, 4242, false}}) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(PortOwnerPid(c.port), c.owner);
    EXPECT_EQ(IsPortFree(c.port, 0), c.free);
  }
  detail::SetProcRootForTesting("");
}

}  // namespace
}  // namespace devtools
