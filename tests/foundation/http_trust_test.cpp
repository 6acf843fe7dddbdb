// HTTPS exchanges and downloads trust the named certificate file, else the
// system's store, and never go unverified: the maker's server stand-in runs
// under a test authority that only the named file vouches for.
#include "foundation/http_trust.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/file_downloader.h"
#include "foundation/http_request.h"
#include "platform/event.h"
#include "tests/support/maker_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace foundation {
namespace {

// A file that was never written reads as empty, which is what a failed download is expected to
// leave.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class HttpTrust : public ::testing::Test {
 protected:
  // Writes the maker server's authority and an unrelated one into the temporary folder; a failed
  // ASSERT here skips the test.
  void SetUp() override {
    ASSERT_TRUE(maker_.Up());
    ASSERT_TRUE(maker_.WriteCaFile(folder_.Sub("maker-ca.pem")));
    ASSERT_FALSE(otherCa_.CertificatePem().empty());
    ASSERT_TRUE(folder_.WriteFile("other-ca.pem", otherCa_.CertificatePem()));
  }
  // An empty name puts trust back on the system store, so later tests are not affected by this
  // one's setting.
  void TearDown() override { SetTrustedCaFile({}); }

  struct Outcome {
    int status = 0;
    std::string body;
  };
  Outcome Post(std::string_view form) {
    Outcome outcome;
    outcome.body = HttpRequest({.url = maker_.Url("/pzt/updatebytolvaren"),
                                .method = kHttpPost,
                                .bodyText = form,
                                .status = &outcome.status,
                                .timeoutSeconds = 5});
    return outcome;
  }
  // A Start result of 0 means the download never began, which leaves status 0 and an empty body.
  Outcome Download(const std::string& file) {
    FileDownloader downloader;
    auto done = std::make_shared<platform::Event>();
    Outcome outcome;
    if (downloader.Start(maker_.Url("/pzt/updatebytolvaren/"), file, nullptr, 0, done) == 0) {
      return outcome;
    }
    EXPECT_EQ(done->Wait(20000), platform::kWaitSignalled);
    outcome.status = downloader.StatusCode();
    outcome.body = ReadFile(file);
    return outcome;
  }

  testsupport::MakerServer maker_;
  // An authority that does not vouch for the maker server.
  testsupport::TestCa otherCa_;
  testsupport::TempDir folder_{"qvk-trust"};
};

// One case per source of trust. Only the file holding the maker's authority lets the form post and
// the download through. The system store, another authority and a missing file all end with status
// 0 and no body.
TEST_F(HttpTrust, OnlyTheNamedAuthorityLetsTheExchangeAndTheDownloadThrough) {
  struct Case {
    const char* name;
    std::string caFile;
    bool through;
  };
  const Case cases[] = {
      {"system store", "", false},
      {"maker's authority", folder_.Sub("maker-ca.pem"), true},
      {"another authority", folder_.Sub("other-ca.pem"), false},
      {"missing file", folder_.Sub("absent.pem"), false},
  };
  const std::string update = testsupport::UpdateAnswerText("Quorvik", "1.1.3", "");
  int downloads = 0;
  for (const Case& c : cases) {
    SetTrustedCaFile(c.caFile);
    EXPECT_EQ(TrustedCaFile(), c.caFile) << c.name;

    const Outcome post = Post("type=getauthorlianmeng&order=1&uid=42");
    EXPECT_EQ(post.status, c.through ? 200 : 0) << c.name;
    EXPECT_EQ(post.body, c.through ? "[]" : "") << c.name;

    // A fresh file name per case keeps a refused download from reading an earlier case's file.
    const Outcome file = Download(folder_.Sub("update-" + std::to_string(++downloads)));
    EXPECT_EQ(file.status, c.through ? 200 : 0) << c.name;
    EXPECT_EQ(file.body, c.through ? update : "") << c.name;
  }
  // Only the trusted runs reached the server's end of the tunnel.
  EXPECT_EQ(maker_.RequestsOf(testsupport::MakerRequest::kAllianceList).size(), 1u);
  // Only one of the four cases is trusted, so each endpoint saw exactly one request.
  EXPECT_EQ(maker_.RequestsOf(testsupport::MakerRequest::kUpdate).size(), 1u);
}

}  // namespace
}  // namespace foundation
