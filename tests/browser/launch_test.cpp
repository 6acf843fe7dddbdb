/*
 * Tests how LaunchBrowser and BrowserController::LaunchOrAttach start a browser, using a recording
 * shell script written as the browser into a folder whose name has a space, and a profile folder
 * that holds a marker file. Refusals are bad ports, a missing or empty program, a locked profile,
 * a taken port, a shut-down core and a start address led by "-". Each refusal must start nothing,
 * keep the marker, leave the pid and the controller's socket address untouched, and leave its
 * cause in LastLaunchFailure. Successful starts are checked through the args and cwd files the
 * script writes. SetUp brings the devtools core up before each test and TearDown shuts it down.
 */
#include "browser/launch.h"

#include <limits.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "browser/browser_controller.h"
#include "devtools/core.h"
#include "devtools/debug_port.h"
#include "tests/browser/recording_program.h"
#include "tests/support/host_name.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace browser {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WaitForFile;

using testsupport::HostName;

class Launching : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.WriteFile("bin dir/browser", testing::kRecordingProgram, true));
    ASSERT_TRUE(dir_.WriteFile("userdata/marker", "kept"));
    browser_ = dir_.Sub("bin dir/browser");
    profile_ = dir_.Sub("userdata");
    // LaunchOrAttach needs the core running: the refusal test shuts it down to get a refusal from
    // that alone.
    devtools::InitDevToolsCore(1, 300, 4, 2, 0);
  }
  void TearDown() override { devtools::ShutdownDevToolsCore(); }

  // The script moves args into place as its last note, so the file exists only once a start has
  // fully run.
  bool Started() const { return fs::exists(dir_.Path() / "bin dir" / "args"); }
  // A launch that went ahead with clearing would empty the profile and take the marker with it, so
  // a kept marker means the profile was not touched.
  bool MarkerKept() const { return ReadFile(dir_.Path() / "userdata" / "marker") == "kept"; }
  // A port nobody listens on, as far as a moment ago goes.
  static int QuietPort() {
    // The probe server's port is free again once it goes out of scope on return, but another
    // process could take it before the launch does.
    testsupport::TestHttpServer probe;
    return probe.Port();
  }

  testsupport::TempDir dir_{"qvk-launching"};
  std::string browser_;
  std::string profile_;
  BrowserController controller_;
};

TEST_F(Launching, RefusalsTouchNothing) {
  // A refusal must not write the pid at all, while a start whose port nobody takes writes 0, so -7
  // tells the two apart.
  int32_t pid = -7;
  // Ports outside 1 to 65535 are refused before anything else is tried.
  for (int32_t port : {0, -1, 65536})
    EXPECT_FALSE(controller_.LaunchOrAttach(port, browser_, profile_, true, "", nullptr, "", &pid))
        << port;
  EXPECT_FALSE(controller_.LaunchOrAttach(QuietPort(), dir_.Sub("missing"), profile_, true, "",
                                          nullptr, "", &pid));
  EXPECT_FALSE(controller_.LaunchOrAttach(QuietPort(), "", profile_, true, "", nullptr, "", &pid));

  // A live browser's lock on the profile.
  fs::create_symlink(HostName() + "-" + std::to_string(getpid()),
                     dir_.Path() / "userdata" / "SingletonLock");
  // The lock link's host-pid form names this test process on this host, so the profile counts as
  // held by a live browser.
  EXPECT_FALSE(
      controller_.LaunchOrAttach(QuietPort(), browser_, profile_, true, "", nullptr, "", &pid));
  // The lock is removed so that each later call fails only for its own reason.
  fs::remove(dir_.Path() / "userdata" / "SingletonLock");

  // A port that answers without pages belongs to someone else.
  testsupport::TestHttpServer taken;
  // An answer of "[]" on /json/list means a listener with no pages, which is not taken as a
  // browser to attach to.
  taken.Route("/json/list", testsupport::HttpReply::Text(200, "[]"));
  EXPECT_FALSE(
      controller_.LaunchOrAttach(taken.Port(), browser_, profile_, true, "", nullptr, "", &pid));
  const LaunchFailure failure = LastLaunchFailure();
  EXPECT_EQ(failure.cause, LaunchFailureCause::kPortTaken);
  EXPECT_EQ(failure.port, taken.Port());
  // The test server runs inside this test process, so the port's owner found is our own pid.
  EXPECT_EQ(failure.portOwner, getpid());

  devtools::ShutdownDevToolsCore();
  EXPECT_FALSE(
      controller_.LaunchOrAttach(QuietPort(), browser_, profile_, true, "", nullptr, "", &pid));

  // The pause gives a wrongly started script time to write its args file before Started() is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Started());
  EXPECT_TRUE(MarkerKept());
  EXPECT_EQ(pid, -7);
  EXPECT_TRUE(controller_.Fields().webSocketUrl.empty());
}

TEST_F(Launching, EachMethodStartsTheWholePathWithItsSwitches) {
  const fs::path bin = dir_.Path() / "bin dir";
  for (int32_t method : {0, 1, 2}) {
    // Removing last round's notes makes WaitForFile wait for this round's start.
    fs::remove(bin / "args");
    fs::remove(bin / "cwd");
    ASSERT_TRUE(dir_.WriteFile("extension/manifest.json", "{}"));
    LaunchOptions options;
    options.userAgent = "UA (x)";
    int32_t pid = -7;
    const int port = QuietPort();
    const auto start = std::chrono::steady_clock::now();
    // Nobody takes the port: the start still counts, without a process id.
    EXPECT_TRUE(LaunchBrowser(browser_, port, profile_, true, "", options, "--x ", &pid, {},
                              {{"ext", dir_.Sub("extension")}}, false, false, method, false))
        << method;
    // The call returns only after a wait for the port of at least 3 s, or 4 s for method 1.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(method == 1 ? 4000 : 3000));
    // No process took the port, so the pid reported is 0.
    EXPECT_EQ(pid, 0);
    ASSERT_TRUE(WaitForFile(bin / "args")) << method;
    // The user agent with its space stays one argument, the trailing blank of "--x " is dropped,
    // and the start address comes last. The extension is loaded from its copy under the profile,
    // named "ext".
    EXPECT_EQ(ReadFile(bin / "args"),
              "--load-extension=" + profile_ + "/ext\n--remote-debugging-port=" +
                  std::to_string(port) + "\n--user-data-dir=" + profile_ +
                  "\n--user-agent=UA (x)\n--no-default-browser-check\n"
                  "--no-first-run\n--window-position=0,0\n--x\nabout:blank\n")
        << method;
    // Method 1 runs the browser in the browser's own folder; methods 0 and 2 run it in the test's
    // working folder.
    EXPECT_EQ(ReadFile(bin / "cwd"),
              (method == 1 ? bin.string() : fs::current_path().string()) + "\n")
        << method;
    // Clearing removed the marker, and the extension was copied into the cleared profile
    // afterwards.
    EXPECT_FALSE(fs::exists(dir_.Path() / "userdata" / "marker"));
    EXPECT_TRUE(fs::exists(dir_.Path() / "userdata" / "ext" / "manifest.json"));
    // The call writes its default start address back into the options it was given.
    EXPECT_EQ(options.startUrl, "about:blank");
  }
}

// A port held over IPv6 (a listener on [::] takes 127.0.0.1 too), or by a
// socket whose owner cannot be found (another user's), is taken: nothing is
// started and the profile stays as it was.
TEST_F(Launching, PortHeldOverIpv6OrByAnOwnerThatCannotBeFoundIsTaken) {
  const int dualStack = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(dualStack, 0);
  int only = 0;
  // With IPV6_V6ONLY off, the socket is dual-stack and holds the same port on IPv4 as well.
  setsockopt(dualStack, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_any;
  socklen_t size = sizeof any;
  // The zeroed address has port 0, so the kernel picks a free one and getsockname reads it back.
  if (::bind(dualStack, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      ::listen(dualStack, 1) != 0 ||
      getsockname(dualStack, reinterpret_cast<sockaddr*>(&any), &size) != 0) {
    ::close(dualStack);
    GTEST_SKIP() << "no IPv6 here";
  }
  // The port comes back in network byte order.
  const int ipv6Port = ntohs(any.sin6_port);
  LaunchOptions options;
  int32_t pid = -7;
  // The socket is closed only after the call, so the port is held for the whole launch attempt.
  EXPECT_FALSE(LaunchBrowser(browser_, ipv6Port, profile_, true, "", options, "", &pid, {}, {},
                             false, false, 0, false));
  ::close(dualStack);
  LaunchFailure failure = LastLaunchFailure();
  EXPECT_EQ(failure.cause, LaunchFailureCause::kPortTaken);
  EXPECT_EQ(failure.portOwner, getpid());

  // /proc as another user sees it: a listener whose process cannot be looked into.
  const int hidden = QuietPort();
  char row[200];
  std::snprintf(row, sizeof row,
                "   0: 0100007F:%04X 00000000:0000 0A 00000000:00000000 00:00000000 00000000  "
                "1001        0 987654 1 0000000000000000 100 0 0 10 0\n",
                hidden);
  const std::string header = "  sl  local_address rem_address   st\n";
  ASSERT_TRUE(dir_.WriteFile("proc/net/tcp", header + row));
  // The other three tables hold only a header, so the one TCP row is the only listener seen.
  for (const char* table : {"proc/net/tcp6", "proc/net/udp", "proc/net/udp6"})
    ASSERT_TRUE(dir_.WriteFile(table, header));
  // Port lookups read the fake folder until the root is reset to "", which puts back the real
  // /proc for later tests.
  devtools::detail::SetProcRootForTesting(dir_.Sub("proc"));
  EXPECT_FALSE(LaunchBrowser(browser_, hidden, profile_, true, "", options, "", &pid, {}, {}, false,
                             false, 0, false));
  devtools::detail::SetProcRootForTesting("");
  failure = LastLaunchFailure();
  EXPECT_EQ(failure.cause, LaunchFailureCause::kPortTaken);
  EXPECT_EQ(failure.port, hidden);
  // An owner that cannot be found is reported as 0 while the port still counts as taken.
  EXPECT_EQ(failure.portOwner, 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Started());
  EXPECT_TRUE(MarkerKept());
  EXPECT_EQ(pid, -7);
}

// A start address led by "-" would be a switch of its own: the browser (or
// its launcher script) is never started with one. A proxy value stays the
// value of its switch, whatever it starts with.
TEST_F(Launching, ValuesNeverBecomeSwitches) {
  // A leading space or tab does not hide the dash, and a bare "--" is refused as well.
  for (const char* address :
       {"-foo", "--renderer-cmd-prefix=touch pwned", " --no-sandbox", "\t-g", "--"}) {
    SCOPED_TRACE(address);
    LaunchOptions options;
    options.startUrl = address;
    EXPECT_FALSE(LaunchBrowser(browser_, QuietPort(), profile_, true, "", options, "", nullptr, {},
                               {}, false, false, 0, false));
    EXPECT_EQ(LastLaunchFailure().cause, LaunchFailureCause::kStartUrlRefused);
    // The refused address itself is kept in the failure's path field.
    EXPECT_EQ(LastLaunchFailure().path, address);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Started());
  EXPECT_TRUE(MarkerKept());

  LaunchOptions options;
  options.startUrl = "http://127.0.0.1/-x";
  // A dash inside the address is accepted, and a proxy value led by "-" is passed as the value of
  // its own switch.
  options.proxyServer = "-x --y";
  ASSERT_TRUE(LaunchBrowser(browser_, QuietPort(), profile_, true, "", options, "", nullptr, {}, {},
                            false, false, 0, false));
  ASSERT_TRUE(WaitForFile(dir_.Path() / "bin dir" / "args"));
  const std::string args = ReadFile(dir_.Path() / "bin dir" / "args");
  EXPECT_NE(args.find("\n--proxy-server=-x --y\n"), std::string::npos) << args;
  // The start address is the last argument.
  EXPECT_TRUE(args.ends_with("\nhttp://127.0.0.1/-x\n")) << args;
}

// A browser that ends before its port opens ends the wait at once, and the
// launch keeps the last lines it wrote to standard error, however much it
// wrote before them.
TEST_F(Launching, BrowserThatEndsEarlyLeavesItsLastLines) {
  // The script writes more error output than a pipe holds, then six numbered lines, then a last
  // line with no newline, and exits with 3.
  ASSERT_TRUE(dir_.WriteFile("bin dir/refusing",
                             "#!/bin/sh\n"
                             "i=0\n"
                             "while [ $i -lt 2000 ]; do\n"
                             "  echo \"filler line $i to fill more than a pipe holds\" >&2\n"
                             "  i=$((i+1))\n"
                             "done\n"
                             "for n in 1 2 3 4 5 6; do echo \"last $n\" >&2; done\n"
                             "printf 'Running as root without --no-sandbox is not supported.' >&2\n"
                             "exit 3\n",
                             true));
  const int port = QuietPort();
  int32_t pid = -7;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(controller_.LaunchOrAttach(port, dir_.Sub("bin dir/refusing"), profile_, true, "",
                                          nullptr, "", &pid));
  // Its 60 s time-out did not run out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(45));
  const LaunchFailure failure = LastLaunchFailure();
  EXPECT_EQ(failure.cause, LaunchFailureCause::kEndedBeforePort);
  EXPECT_EQ(failure.port, port);
  EXPECT_TRUE(WIFEXITED(failure.waitStatus));
  EXPECT_EQ(WEXITSTATUS(failure.waitStatus), 3);
  // Only the last five lines are kept, and the final text without a newline counts as a line.
  EXPECT_EQ(failure.lastErrorLines,
            (std::vector<std::string>{"last 3", "last 4", "last 5", "last 6",
                                      "Running as root without --no-sandbox is not supported."}));
  // The browser ended before its port opened, so no pid is reported.
  EXPECT_EQ(pid, 0);
}

}  // namespace
}  // namespace browser
