// The outside services of the app's server tests on loopback: the maker's
// server and the chat service (HTTPS under test authorities the program is
// told to trust), the public-IP service, a temporary program folder and the
// settings that name them all.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/globals.h"
#include "app/program_folder.h"
#include "app/settings.h"
#include "foundation/http_trust.h"
#include "platform/codepage.h"
#include "tests/support/ai_service_stand_in.h"
#include "tests/support/maker_server.h"
#include "tests/support/public_ip_stand_in.h"
#include "tests/support/temp_dir.h"

namespace apptest {

inline constexpr char kStandInIp[] = "203.0.113.9";

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(maker_.Up());
    ASSERT_TRUE(ai_.Up());
    app::ConstructGlobals();
    app::SetProgramFolder(folder_.Path().string());
    // One bundle of both authorities.
    ASSERT_TRUE(folder_.WriteFile("test-ca.pem", maker_.CaPem() + ai_.CaPem()));
    foundation::SetTrustedCaFile(folder_.Sub("test-ca.pem"));
    app::gSettings = {};
    app::gSettings.serverHost = maker_.Host();
    app::gSettings.platformOrigin = "https://www.douyin.test";
    app::gSettings.aiHost = ai_.Host();
    app::gSettings.aiClientId = "abcdefghijklmnopqrstuvwx";
    app::gSettings.aiClientSecret = "0123456789abcdefghijklmnopqrstuv";
    app::gSettings.publicIpHost = "127.0.0.1";
    app::gSettings.publicIpPort = ip_.Port();
  }
  void TearDown() override {
    foundation::SetTrustedCaFile({});
    app::gSettings = {};
    app::SetProgramFolder({});
    app::ConstructGlobals();
  }

  static void SetAccount(std::string nickname, std::string secUid, std::string uid) {
    std::lock_guard lock(app::gAccountLock);
    app::gNickname = std::move(nickname);
    app::gSecUid = std::move(secUid);
    app::gAccountUid = std::move(uid);
  }

  // A text of the program (code page 936) as it goes over the wire.
  static std::string Wire(std::string_view text) { return platform::GbkToUtf8(text); }

  testsupport::TempDir folder_{"qvk-server"};
  testsupport::MakerServer maker_;
  testsupport::AiServiceStandIn ai_;
  testsupport::PublicIpStandIn ip_{
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", kStandInIp}};
};

}  // namespace apptest
