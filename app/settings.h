// "settings.ini" beside the program: what the maker or the user sets once.
//
//   [Server]    Host          the maker's server, host or host:port (HTTPS)
//               CaFile        a certificate file to trust for it, else the system's
//   [Platform]  StartUrl      the start address of both address fields
//               Origin        the site's origin ("https://host"), before "/user/"
//   [Browser]   ExtraSwitches more switches for the browser's command line
//   [Links]     Tutorial      the tutorial address of the help text and the links
//   [Ai]        Host          the chat-completion service (HTTPS), default aip.baidubce.com
//               ClientId      its service account; either empty turns AI comments off.
//               ClientSecret  Kept here only: the file is made owner-only when they are set
//   [PublicIp]  Host, Port    the public-IP service (plain TCP; port default 6666)
//   [Update]    DownloadUrl   the update program; its detached signature at DownloadUrl ".sig"
//               PublicKey     the maker's Ed25519 key that signs it: Base64 of the raw 32
//                             bytes or of the DER public key
//               StopKey       the key of StopSignal and StopNotice, enciphered texts the
//               DefaultKey    maker may use to stop the program; DefaultKey stands in for
//               StopSignal    an empty key
//               StopNotice
//
// Every key is empty unless set (or its default); a missing file gives all empty.
#pragma once

#include <string>
#include <string_view>

namespace app {

struct Settings {
  std::string serverHost;
  std::string caFile;
  std::string startUrl;
  std::string platformOrigin;
  std::string extraSwitches;
  std::string tutorialUrl;
  std::string aiHost;
  std::string aiClientId;
  std::string aiClientSecret;
  std::string publicIpHost;
  int publicIpPort = 0;
  std::string updateDownloadUrl;
  std::string updatePublicKey;
  std::string tokenStopKey;
  std::string tokenDefaultKey;
  std::string stopSignalToken;
  std::string stopNoticeToken;
};

inline constexpr std::string_view kDefaultAiHost = "aip.baidubce.com";
inline constexpr int kDefaultPublicIpPort = 6666;

inline constexpr std::string_view kSettingsFile = "settings.ini";

Settings LoadSettings();  // from the program's folder

// Read once when the main window is built, before other threads start.
extern Settings gSettings;

// Why "settings.ini" cannot be read, for the messages of an end at start
// (code page 936): it is missing, a folder or unreadable; empty when it reads.
std::string SettingsFileProblem();

// The certificate file that HTTPS exchanges trust: the setting's path, a
// relative one taken in the program's folder; empty when none is set.
std::string TrustedCaPath(const Settings& settings);

}  // namespace app
