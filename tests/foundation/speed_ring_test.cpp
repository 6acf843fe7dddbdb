/*
 * Checks that SpeedRing averages only its latest sixty samples and gives 0 when empty. It also
 * checks that LockObject lets its owning thread enter again, while another thread's TryEnter fails
 * until every entry has been left.
 */
#include "foundation/speed_ring.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/lock_object.h"

namespace foundation {
namespace {

TEST(SpeedRing, AveragesTheLastSixtySamples) {
  SpeedRing ring;
  EXPECT_EQ(ring.Average(), 0.0f);
  ring.Push(4);
  ring.Push(8);
  EXPECT_FLOAT_EQ(ring.Average(), 6);
  SpeedRing full;
  for (int i = 1; i <= 61; ++i) full.Push(static_cast<float>(i));
  EXPECT_FLOAT_EQ(full.Average(), 31.5f);  // 2..61; sample 1 was replaced
  // Sixty pushes of 1 displace every earlier sample, so the average becomes exactly 1.
  for (int i = 0; i < 60; ++i) full.Push(1);
  EXPECT_FLOAT_EQ(full.Average(), 1);
}

TEST(LockObject, IsReentrantAndExcludesOtherThreads) {
  LockObject lock;
  lock.Enter();
  ASSERT_TRUE(lock.TryEnter());  // the owner may take it again
  bool takenElsewhere = true;
  std::thread([&] { takenElsewhere = lock.TryEnter(); }).join();
  EXPECT_FALSE(takenElsewhere);
  lock.Leave();
  // Two Leave calls balance the Enter and the nested TryEnter.
  lock.Leave();
  std::thread([&] {
    takenElsewhere = lock.TryEnter();
    if (takenElsewhere) lock.Leave();
  }).join();
  EXPECT_TRUE(takenElsewhere);
}

}  // namespace
}  // namespace foundation
