// BrowserController's own pacing of the wait for a frame by name or address.
#include <gtest/gtest.h>

#include "browser/browser_controller.h"
#include "tests/page/frame_page.h"

namespace browser {
namespace {

using BrowserFrames = page::testing::FramePageTest;

TEST_F(BrowserFrames, WaitByNameOrUrlWaitsBeforeAndAfterEachLook) {
  BrowserController session;
  Connect(session);
  ExpectNameWaitPacing(session, page::FramePollPacing::kWaitAroundEachLook);
}

}  // namespace
}  // namespace browser
