// Round trips and event delivery through the DevTools core against a headless
// Chromium, beside a bare WebSocket client as the lower bound. Prints one
// figure per line: name value unit.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bare_websocket.h"
#include "devtools/core.h"
#include "devtools/dispatcher.h"
#include "foundation/json/json_document.h"
#include "tests/devtools/connect_page.h"
#include "tests/support/chromium.h"
#include "tests/support/loopback_http.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSequential = 2000;
constexpr int kThreads = 8;
constexpr int kPerThread = 500;
constexpr int kLargeReplies = 10;
constexpr int kConsoleEvents = 20000;
const std::string kEvaluateOne =
    "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"1\"}}";

void Print(const char* name, double value, const char* unit) {
  std::printf("%s %.1f %s\n", name, value, unit);
}

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()));
  return values[at];
}

std::string NewTarget(uint16_t port) {
  const auto answer = testsupport::LoopbackRequest(port, "PUT", "/json/new?about:blank");
  foundation::JsonDocument target;
  if (answer.status != 200 || !target.Parse(answer.body, true)) return {};
  return target.FindMember("id").GetString(true);
}

bool RoundTrip(int32_t page, const std::string& command) {
  return devtools::SendCommandAndWait(nullptr, page, command, page) == devtools::kCommandAnswered;
}

}  // namespace

int main() {
  testsupport::Chromium browser;
  if (!browser.Start()) {
    std::fprintf(stderr, "chromium did not start:\n%s\n", browser.LogTail().c_str());
    return 1;
  }
  const auto port = static_cast<uint16_t>(browser.Port());
  devtools::InitDevToolsCore(1);
  const std::string target = NewTarget(port);
  const int32_t page = devtools::testing::ConnectPage(port, "/devtools/page/" + target);
  if (target.empty() || page <= 0) {
    std::fprintf(stderr, "no page connection\n");
    return 1;
  }
  for (int i = 0; i < 100; ++i) RoundTrip(page, kEvaluateOne);

  // (a) one sender.
  std::vector<double> sequential;
  const auto sequentialStart = Clock::now();
  for (int i = 0; i < kSequential; ++i) {
    const auto start = Clock::now();
    if (!RoundTrip(page, kEvaluateOne)) return 1;
    sequential.push_back(Micros(Clock::now() - start));
  }
  const double sequentialSeconds = Micros(Clock::now() - sequentialStart) / 1e6;
  Print("core_sequential_median", Percentile(sequential, 0.5), "us");
  Print("core_sequential_p99", Percentile(sequential, 0.99), "us");
  Print("core_sequential_rate", kSequential / sequentialSeconds, "commands/s");

  // (b) eight senders at once on the same page.
  std::vector<std::vector<double>> perThread(kThreads);
  std::atomic<int> failures{0};
  const auto parallelStart = Clock::now();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          const auto start = Clock::now();
          if (!RoundTrip(page, kEvaluateOne)) ++failures;
          perThread[t].push_back(Micros(Clock::now() - start));
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  const double parallelSeconds = Micros(Clock::now() - parallelStart) / 1e6;
  std::vector<double> parallel;
  for (const auto& values : perThread)
    parallel.insert(parallel.end(), values.begin(), values.end());
  Print("core_8threads_median", Percentile(parallel, 0.5), "us");
  Print("core_8threads_p99", Percentile(parallel, 0.99), "us");
  Print("core_8threads_rate", kThreads * kPerThread / parallelSeconds, "commands/s");
  Print("core_8threads_failures", failures.load(), "commands");

  // (c) a reply of 1 MB.
  const std::string large =
      "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'x'.repeat(1048576)\"}}";
  std::vector<double> largeTimes;
  for (int i = 0; i < kLargeReplies; ++i) {
    std::string reply;
    const auto start = Clock::now();
    if (devtools::SendCommandAndWait(&reply, page, large, page) != devtools::kCommandAnswered ||
        reply.size() < 1048576) {
      return 1;
    }
    largeTimes.push_back(Micros(Clock::now() - start) / 1000);
  }
  Print("core_1mb_reply_median", Percentile(largeTimes, 0.5), "ms");

  // (d) console events handed to the console routine on the receive thread.
  std::mutex mutex;
  std::condition_variable changed;
  int consoleCount = 0;
  devtools::CurrentEventRoutes().console = [&](const std::string&, int32_t) {
    std::lock_guard<std::mutex> lock(mutex);
    if (++consoleCount == kConsoleEvents) changed.notify_all();
  };
  RoundTrip(page, "{\"method\":\"Runtime.enable\"}");
  const auto consoleStart = Clock::now();
  RoundTrip(page,
            "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"for (let i = 0; i < " +
                std::to_string(kConsoleEvents) + "; ++i) console.log(i)\"}}");
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(120),
                     [&] { return consoleCount >= kConsoleEvents; });
  }
  const double consoleSeconds = Micros(Clock::now() - consoleStart) / 1e6;
  Print("core_console_events", consoleCount, "events");
  Print("core_console_rate", consoleCount / consoleSeconds, "events/s");
  devtools::CurrentEventRoutes().console = nullptr;

  // The lower bound: the same round trip on a bare client of its own.
  const std::string bareTarget = NewTarget(port);
  bench::BareWebSocket bare;
  if (bareTarget.empty() || !bare.Open(port, "/devtools/page/" + bareTarget)) {
    std::fprintf(stderr, "no bare connection\n");
    return 1;
  }
  std::vector<double> bareTimes;
  std::string payload;
  for (int i = 0; i < kSequential + 100; ++i) {
    const std::string command =
        "{\"id\":" + std::to_string(i + 1) +
        ",\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"1\"}}";
    const auto start = Clock::now();
    if (!bare.SendText(command)) return 1;
    do {
      if (!bare.ReceiveText(payload)) return 1;
    } while (!payload.starts_with("{\"id\":"));
    if (i >= 100) bareTimes.push_back(Micros(Clock::now() - start));
  }
  std::vector<double> bareLarge;
  for (int i = 0; i < kLargeReplies; ++i) {
    const std::string command =
        "{\"id\":" + std::to_string(kSequential + 200 + i) +
        ",\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'x'.repeat(1048576)\"}}";
    const auto start = Clock::now();
    if (!bare.SendText(command)) return 1;
    do {
      if (!bare.ReceiveText(payload)) return 1;
    } while (!payload.starts_with("{\"id\":"));
    bareLarge.push_back(Micros(Clock::now() - start) / 1000);
  }
  Print("bare_1mb_reply_median", Percentile(bareLarge, 0.5), "ms");
  const double bareMedian = Percentile(bareTimes, 0.5);
  Print("bare_sequential_median", bareMedian, "us");
  Print("bare_sequential_p99", Percentile(bareTimes, 0.99), "us");
  Print("core_overhead_median", 100.0 * (Percentile(sequential, 0.5) - bareMedian) / bareMedian,
        "percent");

  devtools::ShutdownDevToolsCore();
  return 0;
}
