// Where the program reaches the maker's server: the host setting becomes the
// address only when it cannot change more than the host, and the certificate
// setting names a file beside the program unless it is absolute.
#include <gtest/gtest.h>

#include "app/maker_server.h"
#include "app/program_folder.h"
#include "app/settings.h"

namespace app {
namespace {

TEST(ServerAddress, OnlyAPlainHostMakesTheAddresses) {
  struct Case {
    const char* host;
    const char* form;  // "" when refused
  };
  const Case cases[] = {
      {"maker.example", "https://maker.example/pzt/updatebytolvaren"},
      {"127.0.0.1:8443", "https://127.0.0.1:8443/pzt/updatebytolvaren"},
      {"[::1]:8443", "https://[::1]:8443/pzt/updatebytolvaren"},
      {"", ""},
      {"evil.example/x?", ""},
      {"user@maker.example", ""},
      {"maker.example#", ""},
      {"maker.example\\x", ""},
      {"maker .example", ""},
      {"maker.example\r\nX: 1", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maker::FormUrlOfHost(c.host), c.form) << c.host;
    const std::string update = *c.form ? std::string(c.form) + "/" : "";
    EXPECT_EQ(maker::UpdateUrlOfHost(c.host), update) << c.host;
  }
}

TEST(ServerAddress, TheCertificateFileIsTakenBesideTheProgram) {
  SetProgramFolder("/opt/quorvik");
  Settings settings;
  EXPECT_EQ(TrustedCaPath(settings), "");
  settings.caFile = "maker-ca.pem";
  EXPECT_EQ(TrustedCaPath(settings), "/opt/quorvik/maker-ca.pem");
  settings.caFile = "/etc/ssl/maker-ca.pem";
  EXPECT_EQ(TrustedCaPath(settings), "/etc/ssl/maker-ca.pem");
  SetProgramFolder({});
}

}  // namespace
}  // namespace app
