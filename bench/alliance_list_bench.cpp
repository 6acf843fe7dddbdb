// alliance_list_bench: the time to read the members of alliance lists of
// growing length (ArrayMembers, what the list event reads the maker's answer
// with). Prints one row per length and kind of entry (full ones as the
// maker's server sends them, and bare ones, many to the kilobyte): entries,
// the answer's bytes, the median time over the rounds and the time per
// 100 kB, which stays level when the read is linear in the answer's length.
//
//   alliance_list_bench [ROUNDS] [MOST_ENTRIES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/alliance.h"
#include "app/maker_server.h"

namespace {

// Entries as the maker's server sends them, each naming an author's page.
std::string FullEntries(int entries) {
  std::string answer = "[";
  for (int i = 0; i < entries; ++i) {
    const std::string n = std::to_string(i);
    answer.append(i ? ",{" : "{").append(R"("name":"author)").append(n);
    answer.append(R"(","data":"https://www.douyin.test/user/MS4w)").append(n);
    answer.append(R"(","update_time":"2024-03-05 08:00:00","uid":")").append(n).append(R"("})");
  }
  return answer + "]";
}

// Entries without members: the most entries an answer's bytes can hold.
std::string BareEntries(int entries) {
  std::string answer = "[";
  for (int i = 0; i < entries; ++i) answer.append(i ? ",{}" : "{}");
  return answer + "]";
}

double MedianMs(const std::string& answer, int rounds) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const auto elements = app::ArrayMembers(answer, app::maker::kAllianceMembers);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (elements.empty()) std::fprintf(stderr, "the list did not read\n");
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int most = argc > 2 ? std::atoi(argv[2]) : 80000;
  std::printf("%6s %8s %10s %10s %10s\n", "kind", "entries", "bytes", "ms", "ms/100kB");
  struct Kind {
    const char* name;
    std::string (*answerOf)(int entries);
  };
  for (const Kind& kind : {Kind{"full", FullEntries}, Kind{"bare", BareEntries}}) {
    for (int entries = 2500; entries <= most; entries *= 2) {
      const std::string answer = kind.answerOf(entries);
      const double ms = MedianMs(answer, rounds);
      std::printf("%6s %8d %10zu %10.1f %10.2f\n", kind.name, entries, answer.size(), ms,
                  ms * 100000.0 / static_cast<double>(answer.size()));
      std::fflush(stdout);
    }
  }
  return 0;
}
