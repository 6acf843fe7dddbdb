// "settings.ini" beside the program: what the maker or the user sets once.
//
//   [Server]    Host          the maker's server, host or host:port (HTTPS)
//               CaFile        a certificate file to trust for it, else the system's
//   [Platform]  StartUrl      the start address of both address fields
//   [Browser]   ExtraSwitches more switches for the browser's command line
//   [Links]     Tutorial      the tutorial address of the help text and the links
//
// Every key is empty unless set; a missing file gives all empty.
#pragma once

#include <string>
#include <string_view>

namespace app {

struct Settings {
  std::string serverHost;
  std::string caFile;
  std::string startUrl;
  std::string extraSwitches;
  std::string tutorialUrl;
};

inline constexpr std::string_view kSettingsFile = "settings.ini";

Settings LoadSettings();  // from the program's folder

// Read once when the main window is built, before other threads start.
extern Settings gSettings;

// "https://" + host + the update path; empty for an empty host or one that is
// not a plain host[:port] (it would change the address's path or user part).
std::string UpdateUrlOfHost(std::string_view host);

}  // namespace app
