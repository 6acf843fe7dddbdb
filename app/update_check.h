// The update check, once per process at start: fetch the update program when
// it is missing, ask the maker's server for the current version and its
// notice, and end the program, start the update or let it run on. Every
// ending leaves its status in "Secret Key.ini", says what happened (standard
// error, and a box where windows can be seen) and exits with 1, except a
// fetched or started update (0).
#pragma once

#include <cstdint>
#include <string_view>

namespace app {

inline constexpr std::string_view kStatusFile = "Secret Key.ini";
inline constexpr std::string_view kStatusSection = "Secret Update";
inline constexpr std::string_view kStatusKey = "Update";
inline constexpr std::string_view kNoticeFile = "Secret Notify.ini";
inline constexpr std::string_view kNoticeSection = "Secret Notify";
inline constexpr std::string_view kNoticeKey = "Notify";

// The status of each ending.
inline constexpr std::string_view kStatusDownloaded = "111";
inline constexpr std::string_view kStatusStopped = "112";
inline constexpr std::string_view kStatusNoAnswer = "113";
inline constexpr std::string_view kStatusNoBlock = "114";
inline constexpr std::string_view kStatusNoVersion = "115";
inline constexpr std::string_view kStatusOwnIsNewer = "116";
inline constexpr std::string_view kStatusUpdateStarted = "117";

void UpdateCheckThread(std::uintptr_t parameter);

// Either ends the process (EndProcess, with the status written first) or
// sets the window's title to the product and its version and returns.
void RunUpdateCheck();

}  // namespace app
