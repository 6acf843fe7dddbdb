// Capture of the platform's responses: the application never asks the site
// anything itself; it reads the site's own XHR answers as they pass through
// the controlled tab, learns the login and the open author's video list from
// them, and lets every answer continue unchanged.
//
// The account and capture globals (globals.h) are written here on the core's
// pool threads, several at once, under gAccountLock; readers take copies.
// The record carries the user's cookies and tokens: nothing of it is logged
// or stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// The user text the capture registers its routine with.
inline constexpr std::string_view kCaptureUserText = "kuq";

// The interception routine (devtools::InterceptionRoutine). The user text
// and the stage are not used; the reply is the call's own.
std::string OnInterceptedRequest(const std::string& userText, int32_t requestStage,
                                 const std::string& url, const std::string& record);

// The routine's work: reads the login-user, author-videos and profile
// answers, starts registration and the alliance refresh once per new login,
// and gives the reply that lets the response continue as it came.
std::string HandleInterceptedResponse(std::string_view url, std::string_view record);

// The body as text: Base64-decoded UTF-8 when `isBase64`, else as it stands;
// code page 936. A body that does not decode gives the empty text.
std::string DecodeCapturedBody(std::string_view body, bool isBase64);

// Arms the capture on gBrowser's page: the Network domain, the routine and
// the pattern for XHR answers at the response stage. Results not used: a
// page that refuses is seen by the caller's own next step.
void ArmCapture();

}  // namespace app
