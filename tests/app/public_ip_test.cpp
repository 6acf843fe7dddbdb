#include "app/public_ip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/settings.h"
#include "app/window_layout.h"
#include "foundation/waits.h"
#include "platform/ui/window.h"
#include "tests/support/public_ip_stand_in.h"
#include "tests/support/refused_threads.h"
#include "tests/support/silent_name_lookup.h"

namespace app {
namespace {

using testsupport::PublicIpStandIn;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";

struct AnswerCase {
  const char* name;
  std::vector<std::string> pieces;
  int pieceDelayMs;
  std::string expected;
};

// Test names carry the case name, not the bytes of the case.
void PrintTo(const AnswerCase& c, std::ostream* out) {
  *out << c.name;
}

class PublicIpAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PublicIpAnswers, TakesTheLastLineWhenItIsAnAddress) {
  const AnswerCase& c = GetParam();
  PublicIpStandIn service(c.pieces, c.pieceDelayMs);
  ASSERT_NE(service.Port(), 0);
  EXPECT_EQ(QueryPublicIp("127.0.0.1", service.Port(), 3000), c.expected);
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(service.Requests()[0],
            "GET / HTTP/1.1\r\nAccept-Language: zh-CN,zh;q=0.9\r\nHost:127.0.0.1\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    PublicIp, PublicIpAnswers,
    ::testing::Values(
        AnswerCase{"OneWrite", {std::string(kHead) + "203.0.113.7"}, 0, "203.0.113.7"},
        // Headers and body apart: one receive would have seen only the headers.
        AnswerCase{"SplitWrites", {std::string(kHead), "203.0.", "113.7"}, 150, "203.0.113.7"},
        AnswerCase{"BlanksAroundTheAddress", {std::string(kHead) + " 10.1.2.3 "}, 0, "10.1.2.3"},
        AnswerCase{"NothingAfterTheLastLineBreak", {std::string(kHead) + "203.0.113.7\r\n"}, 0, ""},
        AnswerCase{"NoLineBreakAtAll", {"203.0.113.7"}, 0, ""},
        AnswerCase{"NotAnAddress", {std::string(kHead) + "<html>blocked</html>"}, 0, ""},
        AnswerCase{"OctetTooLarge", {std::string(kHead) + "203.0.113.256"}, 0, ""},
        AnswerCase{"ThreeOctets", {std::string(kHead) + "203.0.113"}, 0, ""},
        AnswerCase{"FiveOctets", {std::string(kHead) + "1.2.3.4.5"}, 0, ""},
        AnswerCase{"LeadingZeros", {std::string(kHead) + "001.002.003.004"}, 0, ""},
        AnswerCase{"ALeadingZeroInOneOctet", {std::string(kHead) + "10.0.0.010"}, 0, ""},
        AnswerCase{"ZeroOctets", {std::string(kHead) + "10.0.0.1"}, 0, "10.0.0.1"},
        AnswerCase{"ClosedWithoutAnswer", {}, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A service that keeps the connection open, as HTTP/1.1 servers do: the
// answer ends where its Content-Length says, not with the connection.
class PublicIpKeptOpen : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PublicIpKeptOpen, TheQueryEndsWithTheAnswerNotTheDeadline) {
  const AnswerCase& c = GetParam();
  PublicIpStandIn service(c.pieces, c.pieceDelayMs, PublicIpStandIn::Mode::kKeepOpen);
  ASSERT_NE(service.Port(), 0);
  // A deadline far beyond any answer: a query that waited for it would
  // take a minute, one that read the answer's end takes no time.
  constexpr int kDeadlineMs = 60000;
  const auto start = Clock::now();
  EXPECT_EQ(QueryPublicIp("127.0.0.1", service.Port(), kDeadlineMs), c.expected);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kDeadlineMs / 2));
  // The query closed the connection the service still held open.
  const auto due = Clock::now() + std::chrono::seconds(20);
  while (service.ClosedByClient() == 0 && Clock::now() < due)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(service.ClosedByClient(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    PublicIp, PublicIpKeptOpen,
    ::testing::Values(
        AnswerCase{"OneWrite",
                   {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n203.0.113.7"},
                   0,
                   "203.0.113.7"},
        AnswerCase{"HeadersThenBodyInPieces",
                   {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n\r\n",
                    "203.0.", "113.7"},
                   150,
                   "203.0.113.7"},
        AnswerCase{"LengthInAnyCaseWithBlanks",
                   {"HTTP/1.1 200 OK\r\ncontent-length:  16 \r\n\r\nip\r\n198.51.100.4"},
                   0,
                   "198.51.100.4"},
        AnswerCase{"NoBody", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, 0, ""},
        // Added to where the headers end, this length would wrap round to it
        // and make the line before the blank one the answer's last.
        AnswerCase{"ALengthThatWouldWrapIntoTheHeaders",
                   {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551612\r\n6.6.6.6\r\n\r\n"
                    "203.0.113.7"},
                   0,
                   ""},
        AnswerCase{"ALengthNoAddressAnswerHas",
                   {"HTTP/1.1 200 OK\r\nContent-Length: 513\r\n\r\n203.0.113.7"},
                   0,
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PublicIpService, SilentServiceGivesTheEmptyTextWithinTheTimeOut) {
  PublicIpStandIn service(PublicIpStandIn::Mode::kSilent);
  const auto start = Clock::now();
  EXPECT_EQ(QueryPublicIp("127.0.0.1", service.Port(), 400), "");
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(350));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
}

TEST(PublicIpService, RefusedConnectionAndUnknownHostGiveTheEmptyText) {
  PublicIpStandIn refused(PublicIpStandIn::Mode::kRefused);
  ASSERT_NE(refused.Port(), 0);
  EXPECT_EQ(QueryPublicIp("127.0.0.1", refused.Port(), 2000), "");
  EXPECT_EQ(QueryPublicIp("no-such-host.invalid", 6666, 2000), "");
}

// The name lookup counts into the query's time-out on every thread: a name
// whose name server never answers gives the empty text at the time-out, and
// the lookup finishes unobserved.
struct SilentNameCase {
  const char* name;
  bool onTheWindowThread;
};

void PrintTo(const SilentNameCase& c, std::ostream* out) {
  *out << c.name;
}

class PublicIpSilentName : public ::testing::TestWithParam<SilentNameCase> {
 protected:
  void TearDown() override { testsupport::ReleaseSilentLookups(); }
};

TEST_P(PublicIpSilentName, EndsAtTheQuerysTimeOut) {
  auto began = std::make_shared<std::atomic<bool>>(false);
  testsupport::HoldSilentLookups([began] { *began = true; });
  constexpr int kTimeoutMs = 1000;
  std::string answer = "stale";
  std::chrono::duration<double> took{};
  const auto query = [&] {
    const auto start = Clock::now();
    answer = QueryPublicIp(testsupport::kSilentHost, 6666, kTimeoutMs);
    took = Clock::now() - start;
  };
  if (GetParam().onTheWindowThread) {
    const platform::ui::Window window(MainWindowSpec(), MainWindowControls(gSettings));
    ASSERT_TRUE(foundation::IsGuiThread());
    query();
  } else {
    std::thread(query).join();
  }
  EXPECT_TRUE(*began);
  EXPECT_EQ(answer, "");
  EXPECT_LT(took, testsupport::kSilentLookup / 3);
}

INSTANTIATE_TEST_SUITE_P(PublicIp, PublicIpSilentName,
                         ::testing::Values(SilentNameCase{"OnTheWindowThread", true},
                                           SilentNameCase{"OnAWorkerThread", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where no thread can be had for the lookup, there is none: run on the
// calling thread, a silent name server would hold it far beyond the time-out.
TEST(PublicIpService, WithoutAThreadForTheLookupFailsAtOnce) {
  auto began = std::make_shared<std::atomic<bool>>(false);
  testsupport::HoldSilentLookups([began] { *began = true; });
  std::string answer = "stale";
  const auto start = Clock::now();
  {
    const testsupport::RefusedThreads noThreads;
    answer = QueryPublicIp(testsupport::kSilentHost, 6666, 1000);
    EXPECT_GT(noThreads.Refused(), 0);
  }
  const auto took = Clock::now() - start;
  testsupport::ReleaseSilentLookups();
  EXPECT_FALSE(*began);
  EXPECT_EQ(answer, "");
  EXPECT_LT(took, testsupport::kSilentLookup / 3);
}

TEST(PublicIpService, UsesTheSettingsHostAndPort) {
  PublicIpStandIn service({std::string(kHead) + "198.51.100.4"});
  const Settings saved = gSettings;
  gSettings.publicIpHost = "localhost";
  gSettings.publicIpPort = service.Port();
  EXPECT_EQ(GetPublicIp(), "198.51.100.4");
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_NE(service.Requests()[0].find("\r\nHost:localhost\r\n"), std::string::npos);
  gSettings.publicIpHost.clear();
  EXPECT_EQ(GetPublicIp(), "");
  gSettings = saved;
}

}  // namespace
}  // namespace app
