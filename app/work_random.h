// The per-author work's random draws: the order of an author's videos, the
// comment tail and the emojis. Each thread has one generator, seeded once
// from the system's entropy; reseeding from the clock before every draw
// would make draws close in time follow each other.
#pragma once

#include <cstdint>
#include <vector>

namespace app {

// A whole number from low to high, both included; low when the range is empty.
int32_t WorkDraw(int32_t low, int32_t high);

// The positions 1 to n in random order; empty for n below 1.
std::vector<int32_t> WorkDrawOrder(int32_t n);

// Tests: seeds the calling thread's generator, so that its next draws repeat.
void SeedWorkRandom(uint32_t seed);
// Tests: a thread that has not drawn yet starts from `seed`; 0 goes back to
// the system's entropy.
void SeedWorkRandomOfNewThreads(uint32_t seed);

}  // namespace app
