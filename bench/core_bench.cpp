// Round trips and event delivery through the DevTools core against a headless
// Chromium, beside a bare single-threaded WebSocket client as the lower bound.
// Core and bare client take turns in short blocks of commands (their order
// alternating), so both meet the same load of a shared machine even when it
// changes from one second to the next; each figure is the median over the
// rounds with its spread. Prints one figure per line: name value unit.
//
//   core_bench [rounds [agentWorkers]]     (default 6 rounds, the core's default workers)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <utility>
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

constexpr int kSequential = 1000;  // per client and round
constexpr int kSequentialBlock = 50;
constexpr int kInFlight = 64;
constexpr int kInFlightCommands = 4000;  // per client and round
constexpr int kInFlightBlock = 1000;
constexpr int kLargeReplies = 5;
constexpr int kConsoleEvents = 20000;
const std::string kEvaluateOne =
    "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"1\"}}";
const std::string kEvaluateLarge =
    "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'x'.repeat(1048576)\"}}";

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// CPU time and context switches of the whole process between two points.
struct Usage {
  double cpuMicros = 0;
  double switches = 0;
  static Usage Now() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
    return {micros(r.ru_utime) + micros(r.ru_stime), static_cast<double>(r.ru_nvcsw + r.ru_nivcsw)};
  }
};

// One client's figures: the median of its command times, CPU and switches
// per command and the rate.
struct Stretch {
  double medianMicros = 0;
  double cpuMicrosPerCommand = 0;
  double switchesPerCommand = 0;
  double rate = 0;
};

// What one client did over the blocks of a round.
struct Tally {
  std::vector<double> latencies;
  double cpuMicros = 0;
  double switches = 0;
  double seconds = 0;
  int commands = 0;

  // Runs one block of `commands`; `body` adds each command's time to `latencies` when it
  // times them one by one.
  template <typename Body>
  void Block(int commands, Body body) {
    const Usage before = Usage::Now();
    const auto start = Clock::now();
    if (!body(latencies)) {
      std::fprintf(stderr, "a command failed\n");
      std::exit(1);
    }
    seconds += Micros(Clock::now() - start) / 1e6;
    const Usage after = Usage::Now();
    cpuMicros += after.cpuMicros - before.cpuMicros;
    switches += after.switches - before.switches;
    this->commands += commands;
  }

  Stretch Result() const {
    return {Median(latencies), cpuMicros / commands, switches / commands, commands / seconds};
  }
};

// One command after another, each timed.
template <typename RoundTrip>
auto Sequential(int count, RoundTrip roundTrip) {
  return [count, roundTrip](std::vector<double>& latencies) {
    for (int i = 0; i < count; ++i) {
      const auto start = Clock::now();
      if (!roundTrip()) return false;
      latencies.push_back(Micros(Clock::now() - start));
    }
    return true;
  };
}

// Blocks of the core and of the bare client in turn, `total` commands each;
// the first of each pair alternates.
template <typename CoreBlock, typename BareBlock>
std::pair<Stretch, Stretch> TakeTurns(int total, int block, CoreBlock coreBlock,
                                      BareBlock bareBlock) {
  Tally core, bare;
  for (int done = 0, turn = 0; done < total; done += block, ++turn) {
    const int count = std::min(block, total - done);
    if (turn % 2 == 0) {
      core.Block(count, coreBlock(count));
      bare.Block(count, bareBlock(count));
    } else {
      bare.Block(count, bareBlock(count));
      core.Block(count, coreBlock(count));
    }
  }
  return {core.Result(), bare.Result()};
}

std::string NewTarget(uint16_t port) {
  const auto answer = testsupport::LoopbackRequest(port, "PUT", "/json/new?about:blank");
  foundation::JsonDocument target;
  if (answer.status != 200 || !target.Parse(answer.body, true)) return {};
  return target.FindMember("id").GetString(true);
}

class CoreClient {
 public:
  explicit CoreClient(int32_t page) : page_(page) {}

  bool RoundTrip(const std::string& command, std::string* reply = nullptr) {
    return devtools::SendCommandAndWait(reply, page_, command, page_) == devtools::kCommandAnswered;
  }

  auto SequentialBlock(int count) {
    return Sequential(count, [this] { return RoundTrip(kEvaluateOne); });
  }

 private:
  int32_t page_;
};

// Threads that send through the core together, made once: each block only
// lets them go and waits until they shared its commands, so no thread is made
// or ended while the clock runs.
class SenderCrew {
 public:
  SenderCrew(CoreClient& client, int threads) {
    for (int t = 0; t < threads; ++t) {
      // One start signal per thread: a block wakes each thread once, without a
      // herd contending for one lock.
      auto& go = *starts_.emplace_back(std::make_unique<std::binary_semaphore>(0));
      threads_.emplace_back([this, &client, &go] {
        for (;;) {
          go.acquire();
          if (stop_) return;
          while (next_.fetch_add(1) < total_) {
            if (!client.RoundTrip(kEvaluateOne)) ++failures_;
          }
          if (running_.fetch_sub(1) == 1) done_.release();
        }
      });
    }
  }
  ~SenderCrew() {
    stop_ = true;
    for (auto& go : starts_) go->release();
    for (auto& thread : threads_) thread.join();
  }
  SenderCrew(const SenderCrew&) = delete;
  SenderCrew& operator=(const SenderCrew&) = delete;

  auto Block(int total) {
    return [this, total](std::vector<double>&) {
      next_ = 0;
      total_ = total;
      failures_ = 0;
      running_ = static_cast<int>(threads_.size());
      for (auto& go : starts_) go->release();
      done_.acquire();
      return failures_ == 0;
    };
  }

 private:
  std::vector<std::unique_ptr<std::binary_semaphore>> starts_;
  std::binary_semaphore done_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int> total_{0};
  std::atomic<int> next_{0};
  std::atomic<int> failures_{0};
  std::atomic<int> running_{0};
  std::vector<std::thread> threads_;
};

class BareClient {
 public:
  bool Open(uint16_t port, const std::string& target) {
    return socket_.Open(port, "/devtools/page/" + target);
  }

  bool RoundTrip(const std::string& command) {
    if (!socket_.SendText(WithId(command, ++lastId_))) return false;
    return ReadReply();
  }

  auto SequentialBlock(int count) {
    return Sequential(count, [this] { return RoundTrip(kEvaluateOne); });
  }

  // One thread keeps `window` commands outstanding on its connection.
  auto InFlightBlock(int window, int total) {
    return [this, window, total](std::vector<double>&) {
      int sent = 0;
      for (; sent < window && sent < total; ++sent) {
        if (!socket_.SendText(WithId(kEvaluateOne, ++lastId_))) return false;
      }
      for (int received = 0; received < total; ++received) {
        if (!ReadReply()) return false;
        if (sent < total) {
          if (!socket_.SendText(WithId(kEvaluateOne, ++lastId_))) return false;
          ++sent;
        }
      }
      return true;
    };
  }

 private:
  static std::string WithId(const std::string& command, int64_t id) {
    return "{\"id\":" + std::to_string(id) + "," + command.substr(1);
  }

  bool ReadReply() {
    std::string payload;
    do {
      if (!socket_.ReceiveText(payload)) return false;
    } while (!payload.starts_with("{\"id\":"));
    return true;
  }

  bench::BareWebSocket socket_;
  int64_t lastId_ = 0;
};

struct Series {
  std::vector<double> values;
  void Add(double value) { values.push_back(value); }
};

void Print(const char* name, const Series& series, const char* unit) {
  auto sorted = series.values;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%s %.2f %s (min %.2f, max %.2f, %zu rounds)\n", name, Median(sorted), unit,
              sorted.front(), sorted.back(), sorted.size());
}

void Print(const char* name, double value, const char* unit) {
  std::printf("%s %.2f %s\n", name, value, unit);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
  const int agentWorkers = argc > 2 ? std::atoi(argv[2]) : 0;
  testsupport::Chromium browser;
  if (!browser.Start()) {
    std::fprintf(stderr, "chromium did not start:\n%s\n", browser.LogTail().c_str());
    return 1;
  }
  const auto port = static_cast<uint16_t>(browser.Port());
  devtools::InitDevToolsCore(1, 0, 0, agentWorkers);
  const std::string target = NewTarget(port);
  const int32_t page = devtools::testing::ConnectPage(port, "/devtools/page/" + target);
  const std::string bareTarget = NewTarget(port);
  BareClient bare;
  if (target.empty() || page <= 0 || bareTarget.empty() || !bare.Open(port, bareTarget)) {
    std::fprintf(stderr, "no page connection\n");
    return 1;
  }
  CoreClient core(page);
  SenderCrew crew(core, kInFlight);
  for (int i = 0; i < 200; ++i) {
    if (!core.RoundTrip(kEvaluateOne) || !bare.RoundTrip(kEvaluateOne)) return 1;
  }

  Series coreMedian, bareMedian, ratio, coreCpu, bareCpu, cpuRatio, coreSwitches, bareSwitches;
  Series coreInFlight, bareInFlight, inFlightRatio, coreInFlightCpu, bareInFlightCpu;
  Series coreInFlightSwitches, bareInFlightSwitches;
  for (int round = 0; round < rounds; ++round) {
    const auto [c, b] = TakeTurns(
        kSequential, kSequentialBlock, [&](int n) { return core.SequentialBlock(n); },
        [&](int n) { return bare.SequentialBlock(n); });
    const auto [ci, bi] = TakeTurns(
        kInFlightCommands, kInFlightBlock, [&](int n) { return crew.Block(n); },
        [&](int n) { return bare.InFlightBlock(kInFlight, n); });
    coreMedian.Add(c.medianMicros);
    bareMedian.Add(b.medianMicros);
    ratio.Add(c.medianMicros / b.medianMicros);
    coreCpu.Add(c.cpuMicrosPerCommand);
    bareCpu.Add(b.cpuMicrosPerCommand);
    cpuRatio.Add(c.cpuMicrosPerCommand / b.cpuMicrosPerCommand);
    coreSwitches.Add(c.switchesPerCommand);
    bareSwitches.Add(b.switchesPerCommand);
    coreInFlight.Add(ci.rate);
    bareInFlight.Add(bi.rate);
    inFlightRatio.Add(ci.rate / bi.rate);
    coreInFlightCpu.Add(ci.cpuMicrosPerCommand);
    bareInFlightCpu.Add(bi.cpuMicrosPerCommand);
    coreInFlightSwitches.Add(ci.switchesPerCommand);
    bareInFlightSwitches.Add(bi.switchesPerCommand);
  }
  Print("sequential_ratio", ratio, "x");
  Print("core_sequential_median", coreMedian, "us");
  Print("bare_sequential_median", bareMedian, "us");
  Print("core_cpu_per_command", coreCpu, "us");
  Print("bare_cpu_per_command", bareCpu, "us");
  Print("cpu_ratio", cpuRatio, "x");
  Print("core_switches_per_command", coreSwitches, "switches");
  Print("bare_switches_per_command", bareSwitches, "switches");
  Print("inflight64_ratio", inFlightRatio, "x");
  Print("core_inflight64_rate", coreInFlight, "commands/s");
  Print("bare_inflight64_rate", bareInFlight, "commands/s");
  Print("core_inflight64_cpu_per_command", coreInFlightCpu, "us");
  Print("bare_inflight64_cpu_per_command", bareInFlightCpu, "us");
  Print("core_inflight64_switches_per_command", coreInFlightSwitches, "switches");
  Print("bare_inflight64_switches_per_command", bareInFlightSwitches, "switches");

  // Replies of 1 MiB: wall time per reply and CPU per reply.
  Series coreLarge, coreLargeCpu;
  for (int i = 0; i < kLargeReplies; ++i) {
    std::string reply;
    Tally large;
    large.Block(1, [&](std::vector<double>& latencies) {
      const auto start = Clock::now();
      if (!core.RoundTrip(kEvaluateLarge, &reply) || reply.size() < 1048576) return false;
      latencies.push_back(Micros(Clock::now() - start) / 1000);
      return true;
    });
    const Stretch s = large.Result();
    coreLarge.Add(s.medianMicros);
    coreLargeCpu.Add(s.cpuMicrosPerCommand / 1000);
  }
  Print("core_1mb_reply", coreLarge, "ms");
  Print("core_1mb_reply_cpu", coreLargeCpu, "ms");

  // Console events handed to the console routine on the receive thread.
  std::mutex mutex;
  std::condition_variable changed;
  int consoleCount = 0;
  devtools::CurrentEventRoutes().console = [&](const std::string&, int32_t) {
    std::lock_guard<std::mutex> lock(mutex);
    if (++consoleCount == kConsoleEvents) changed.notify_all();
  };
  core.RoundTrip("{\"method\":\"Runtime.enable\"}");
  const Usage consoleBefore = Usage::Now();
  const auto consoleStart = Clock::now();
  core.RoundTrip(
      "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"for (let i = 0; i < " +
      std::to_string(kConsoleEvents) + "; ++i) console.log(i)\"}}");
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(120),
                     [&] { return consoleCount >= kConsoleEvents; });
  }
  const double consoleSeconds = Micros(Clock::now() - consoleStart) / 1e6;
  const Usage consoleAfter = Usage::Now();
  Print("core_console_rate", consoleCount / consoleSeconds, "events/s");
  Print("core_console_cpu_per_event",
        (consoleAfter.cpuMicros - consoleBefore.cpuMicros) / std::max(1, consoleCount), "us");
  devtools::CurrentEventRoutes().console = nullptr;

  devtools::ShutdownDevToolsCore();
  return 0;
}
