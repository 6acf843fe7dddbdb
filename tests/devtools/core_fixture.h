// Starts the core for one test with a short reply time-out and few threads,
// and shuts it down afterwards; frames the core sends can be taken by a sink.
#pragma once

#include <gtest/gtest.h>

#include "devtools/core.h"
#include "devtools/transport.h"

namespace devtools::testing {

inline constexpr int32_t kShortReplyTimeoutMs = 300;
// Page keys of the tables' rows that the tests make themselves.
inline constexpr int32_t kPage = 51;
inline constexpr int32_t kOtherPage = 52;

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { InitDevToolsCore(1, kShortReplyTimeoutMs, 8, 4, 101); }
  void TearDown() override {
    detail::SetFrameSinkForTesting(nullptr);
    ShutdownDevToolsCore();
  }
};

}  // namespace devtools::testing
