// A fixture for end-to-end suites: one headless Chromium for the suite, the
// DevTools core started and a fresh blank tab opened for each test.
//
//   class Downloads : public testsupport::ChromiumTabTest {};
//   TEST_F(Downloads, Something) {
//     controller.BindToTarget(Port(), TargetId()); ...
//   }
//
// A suite that needs browser flags defines its own SetUpTestSuite calling
// StartBrowser(options). A browser that did not come up fails every test in
// SetUp, each with the browser's own log.
// Controllers bound to the tab must be released before TearDown stops the
// core.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/chromium.h"

namespace testsupport {

class ChromiumTabTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartBrowser({}); }
  static void TearDownTestSuite();
  static void StartBrowser(const Chromium::Options& options);

  void SetUp() override;
  void TearDown() override;

  static std::uint16_t Port();
  const std::string& TargetId() const { return targetId_; }

  // Polls `done` every 50 ms until it holds; false after `timeoutMs`.
  static bool Eventually(const std::function<bool()>& done, int timeoutMs = 20000);

 private:
  static Chromium* browser_;
  static std::string startLog_;  // why the browser did not start
  std::string targetId_;
};

}  // namespace testsupport
