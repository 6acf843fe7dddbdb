// What the program sends the maker's server and relies on in its answers, in
// one place. The server is outside the program; its host (host or host:port,
// spoken over HTTPS) is the setting [Server] Host, and a certificate file to
// trust for it is [Server] CaFile (settings.h).
//
// Form posts: POST to kFormPath, the form text as body (content type
// kFormContentType), the header line kUserAgentLine; values joined without
// URL encoding, an "&" inside a value written kAmpersandToken. Answers are
// UTF-8 text.
//
//   registration  "type=" kRegisterType "&order=" user page "&ip=" IP "&name="
//                 nickname "&uid=" account uid
//                 → kRegisteredAnswer, or a JSON array of objects with the text
//                   members of kRegistrationMembers
//   alliance list "type=" kAllianceListType "&order=1&uid=" account uid
//                 → a JSON array of objects with the text members of
//                   kAllianceMembers
//   record upload "type=" kUploadType "&order=" JSON "&ip=" IP "&name=" nickname
//                 "&uid=" account uid → not read
//
// Update check: GET to kUpdatePath with the body kUpdateBody and the same
// header line. The answer holds UpdateBlockStart(product), a JSON object with
// the text members "notify" and "version" (a double quote may come as
// kQuoteEntity), then UpdateBlockEnd(product).
#pragma once

#include <string>
#include <string_view>

namespace app::maker {

inline constexpr std::string_view kFormPath = "/pzt/updatebytolvaren";
inline constexpr std::string_view kUpdatePath = "/pzt/updatebytolvaren/";

inline constexpr std::string_view kUserAgentLine =
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/50.0.2661.87 Safari/537.36";
inline constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
inline constexpr std::string_view kAmpersandToken = "tolvarenandtolvaren";

inline constexpr std::string_view kRegisterType = "addauthorlianmeng";
inline constexpr std::string_view kAllianceListType = "getauthorlianmeng";
inline constexpr std::string_view kUploadType = "tongbudata";
inline constexpr std::string_view kUpdateBody = "type=quorvik";

inline constexpr std::string_view kRegisteredAnswer = "0";
inline constexpr std::string_view kRegistrationMembers[] = {
    "utitle", "uurl", "total_dz", "total_sc", "total_pl", "max_time", "total_nnn"};
inline constexpr std::string_view kAllianceMembers[] = {"name", "data", "update_time", "uid"};
inline constexpr std::string_view kNoticeMember = "notify";
inline constexpr std::string_view kVersionMember = "version";
inline constexpr std::string_view kQuoteEntity = "&quot;";

// "--" + product + "开始--" and "--" + product + "结束--".
std::string UpdateBlockStart(std::string_view product);
std::string UpdateBlockEnd(std::string_view product);

// A form value with every "&" written kAmpersandToken.
std::string FormValue(std::string_view value);

// "https://" + host + the path; empty for an empty host or one that is not a
// plain host[:port] (it would change the address's path or user part).
std::string FormUrlOfHost(std::string_view host);
std::string UpdateUrlOfHost(std::string_view host);

}  // namespace app::maker
