/*
 * Each thread draws from its own Mersenne Twister, created on its first draw and seeded from the
 * new-thread seed when that is nonzero, else from std::random_device. WorkDraw and WorkDrawOrder
 * share it, and SeedWorkRandom reseeds only the calling thread's generator.
 */
#include "app/work_random.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>

namespace app {
namespace {

std::atomic<uint32_t> gNewThreadSeed{0};

uint32_t FirstSeed() {
  const uint32_t fixed = gNewThreadSeed.load();
  return fixed != 0 ? fixed : std::random_device{}();
}

std::mt19937& Generator() {
  // Built once per thread, so a later new-thread seed reaches only threads that have not drawn
  // yet.
  thread_local std::mt19937 generator{FirstSeed()};
  return generator;
}

}  // namespace

int32_t WorkDraw(int32_t low, int32_t high) {
  if (high <= low) return low;
  return std::uniform_int_distribution<int32_t>(low, high)(Generator());
}

std::vector<int32_t> WorkDrawOrder(int32_t n) {
  std::vector<int32_t> order(static_cast<size_t>(std::max(n, 0)));
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), Generator());
  return order;
}

void SeedWorkRandom(uint32_t seed) {
  Generator().seed(seed);
}

void SeedWorkRandomOfNewThreads(uint32_t seed) {
  gNewThreadSeed = seed;
}

}  // namespace app
