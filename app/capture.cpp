/*
 * Reads the platform's XHR answers in the controlled tab and copies the login and the open
 * author's video list into the account globals. ArmCapture registers OnInterceptedRequest on
 * gBrowser, and each answer then goes through HandleInterceptedResponse. That routine picks the
 * handlers by URL fragment, decodes the body only for those three kinds, and hands one ScriptJson
 * to each handler in turn. Each handler parses and reads before taking gAccountLock, so the lock
 * covers only the compare and the assignments. Whatever is read, the reply is built from the
 * record's own headers, post data and body.
 */
#include "app/capture.h"

#include <mutex>

#include "app/app_threads.h"
#include "app/globals.h"
#include "app/interception_reply.h"
#include "app/alliance.h"
#include "app/platform_site.h"
#include "browser/browser_controller.h"
#include "foundation/base64.h"
#include "foundation/scriptjson/script_json.h"
#include "foundation/text.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"

namespace app {
namespace {

using foundation::ScriptJson;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Overwrites gNickname without testing for an empty name, and CaptureProfile compares new profile
// nicknames against this same value.
void CaptureLoginUser(ScriptJson& answer, const std::string& text) {
  answer.Parse(text);
  std::string realName = answer.GetText(site::kRealNamePath);
  std::lock_guard lock(gAccountLock);
  gNickname = std::move(realName);
}

bool VideoListHeld() {
  std::lock_guard lock(gAccountLock);
  return !gCapturedVideoList.empty();
}

// The list is kept as JSON text, with its element count held beside it.
void CaptureVideoList(ScriptJson& answer, const std::string& text) {
  answer.Parse(text);
  std::string list = answer.GetText(site::kVideoListPath, /*asJson=*/true);
  const int32_t count = answer.Count(site::kVideoListPath);
  std::lock_guard lock(gAccountLock);
  // Two answers may pass the first test together; the first to get here wins.
  if (!gCapturedVideoList.empty()) return;
  gCapturedVideoList = std::move(list);
  gCapturedVideoCount = count;
}

// True when the answer brings a new login with a unique id: then the title
// and the two threads follow, outside the lock.
bool CaptureProfile(ScriptJson& answer, const std::string& text, std::string& title) {
  // A body that does not parse leaves every global as it was.
  if (!answer.Parse(text)) return false;
  std::string nickname = answer.GetText(site::kNicknamePath);
  std::string uniqueId = answer.GetText(site::kUniqueIdPath);
  std::string secUid = answer.GetText(site::kSecUidPath);
  std::lock_guard lock(gAccountLock);
  // Compare, update and decide in one step: overlapping answers of one
  // login start the threads once.
  if (nickname.empty() || nickname == gNickname) return false;
  gNickname = std::move(nickname);
  gUniqueId = std::move(uniqueId);
  // With no unique id the nickname is already stored, so the same login's next answer stops at the
  // nickname test and starts nothing.
  if (gUniqueId.empty()) return false;
  gSecUid = std::move(secUid);
  gAccountUid = gUniqueId;
  title = gNickname;
  return true;
}

}  // namespace

// A Base64 body goes to UTF-8 for the decoder, and the decoded UTF-8 bytes come back as code page
// 936 text for ScriptJson.
std::string DecodeCapturedBody(std::string_view body, bool isBase64) {
  if (!isBase64) return std::string(body);
  const foundation::Bytes bytes =
      foundation::Base64Decode(foundation::AnsiToUtf8(body), foundation::kCryptStringBase64);
  return foundation::Utf8ToAnsi(bytes);
}

std::string HandleInterceptedResponse(std::string_view url, std::string_view record) {
  const InterceptionRecordFields fields = ParseInterceptionRecord(record);
  const bool loginUser = Contains(url, site::kLoginUserFragment);
  const bool videos = Contains(url, site::kAuthorVideosFragment);
  const bool profile = Contains(url, site::kProfileFragment);
  // Only the three answers are read: other bodies are not decoded at all.
  const std::string text =
      loginUser || videos || profile ? DecodeCapturedBody(fields.body, fields.isBase64) : "";
  if (!text.empty()) {
    ScriptJson answer;
    foundation::InitScriptJson(answer);
    if (loginUser) CaptureLoginUser(answer, text);
    // Once a list is held, later video answers are not parsed at all; CaptureVideoList repeats the
    // test under the lock.
    if (videos && !VideoListHeld()) CaptureVideoList(answer, text);
    std::string title;
    if (profile && CaptureProfile(answer, text, title)) {
      // The title is captured by value because the local is gone by the time the UI thread runs
      // the task.
      platform::ui::UiPost([title](platform::ui::Window& window) { window.SetTitle(title); });
      StartAppThread(kRegistrationThread, RegistrationThread);
      StartAppThread(kAllianceRefreshThread, AllianceRefreshThread);
    }
  }
  return BuildInterceptionReply(false, fields.requestHeaders, fields.postData,
                                fields.responseHeaders, fields.body, fields.isBase64, "");
}

std::string OnInterceptedRequest(const std::string&, int32_t, const std::string& url,
                                 const std::string& record) {
  return HandleInterceptedResponse(url, record);
}

void ArmCapture() {
  auto& page = browser::gBrowser;
  page.EnableNetwork();
  // The routine is registered before the pattern is added, so the first matched answer already has
  // a handler.
  page.RegisterInterceptionHandler(OnInterceptedRequest, kCaptureUserText);
  page.AddInterceptionPattern({}, site::kCapturedResourceType, /*requestStage=*/0);
}

}  // namespace app
