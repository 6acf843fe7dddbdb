/*
 * Checks that StartDetachedThread runs the routine with its parameter on a new thread, reports a
 * nonzero thread id and returns a handle that is signalled when the routine ends, unless the
 * handle was asked to be closed; a null routine starts nothing.
 */
#include "foundation/detached_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace foundation {
namespace {

TEST(DetachedThread, RunsTheRoutineAndSignalsItsEnd) {
  // Shared so they outlive this frame if the thread does.
  auto gate = std::make_shared<platform::Event>();
  auto seen = std::make_shared<std::atomic<std::uintptr_t>>(0);
  std::uint64_t threadId = 0;
  ThreadHandle handle = StartDetachedThread(
      [gate, seen](std::uintptr_t parameter) {
        gate->Wait();
        *seen = parameter;
      },
      77, &threadId);
  ASSERT_TRUE(handle);
  EXPECT_NE(threadId, 0u);
  EXPECT_EQ(handle.Wait(50), platform::kWaitTimeout);
  gate->Set();
  EXPECT_EQ(handle.Wait(5000), platform::kWaitSignalled);
  EXPECT_EQ(seen->load(), 77u);

  // A closed handle keeps its number but cannot be waited on.
  ThreadHandle closed = StartDetachedThread([](std::uintptr_t) {}, 0, nullptr, true);
  ASSERT_TRUE(closed);
  EXPECT_NE(closed.Value(), handle.Value());
  EXPECT_EQ(closed.Wait(0), ThreadHandle::kWaitFailed);
  EXPECT_FALSE(StartDetachedThread(nullptr, 0));
}

}  // namespace
}  // namespace foundation
