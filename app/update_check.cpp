#include "app/update_check.h"

#include <filesystem>
#include <string>

#include "app/account_folder.h"
#include "app/app_log.h"
#include "app/download_jobs.h"
#include "app/globals.h"
#include "app/maker_server.h"
#include "app/process_end.h"
#include "app/program_folder.h"
#include "app/settings.h"
#include "app/token_cipher.h"
#include "app/update_program.h"
#include "app/version_compare.h"
#include "foundation/charset.h"
#include "foundation/http_request.h"
#include "foundation/scriptjson/script_json.h"
#include "foundation/text_search.h"
#include "platform/fs_path.h"
#include "platform/ini_file.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"

namespace app {
namespace {

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(platform::FsPath(path), error);
}

void EndWithStatus(std::string_view status) {
  platform::WriteIniText(ProgramPath(kStatusFile), kStatusSection, kStatusKey, status);
  EndProcess(0);
}

// Fetches the update program and its signature, which is checked only when
// the program is to run.
void DownloadUpdateProgram(const std::string& program) {
  const std::string signature = program + std::string(kSignatureSuffix);
  const std::string& url = gSettings.updateDownloadUrl;
  StartFileDownload(url, program, nullptr, 0);
  StartFileDownload(url.empty() ? url : url + std::string(kSignatureSuffix), signature, nullptr, 0);
  WaitForDownloadOf(program);
  WaitForDownloadOf(signature);
}

std::string AskServer() {
  if (gUpdateUrl.empty()) return {};
  return foundation::ConvertCharset(foundation::HttpRequest({.url = gUpdateUrl,
                                                             .method = foundation::kHttpGet,
                                                             .bodyText = maker::kUpdateBody,
                                                             .headers = maker::kUserAgentLine}));
}

}  // namespace

void UpdateCheckThread(std::uintptr_t) {
  RunUpdateCheck();
}

void RunUpdateCheck() {
  const std::string program = ProgramPath(kUpdateProgramFile);
  if (!FileExists(program)) {
    DownloadUpdateProgram(program);
    return EndWithStatus(kStatusDownloaded);
  }

  const std::string answer = AskServer();

  // Without a stop signal configured there is nothing to look for (an empty
  // text would be found in every answer).
  const std::string stopSignal = DecryptToken(gSettings.stopSignalToken, gSettings.tokenStopKey);
  if (!stopSignal.empty() && answer.find(stopSignal) != std::string::npos) {
    platform::ui::ShowMessageBox(DecryptToken(gSettings.stopNoticeToken, gSettings.tokenStopKey));
    return EndWithStatus(kStatusStopped);
  }
  if (answer.empty()) return EndWithStatus(kStatusNoAnswer);

  const std::string block = foundation::ReplacePairs(
      foundation::ExtractBetween(answer, maker::UpdateBlockStart(gProductName),
                                 maker::UpdateBlockEnd(gProductName)),
      {{maker::kQuoteEntity, "\""}}, foundation::kReplaceAll, 1, /*caseSensitive=*/true);
  if (block.empty()) return EndWithStatus(kStatusNoBlock);
  foundation::ScriptJson json;
  if (foundation::InitScriptJson(json)) json.Parse(block);

  const std::string notice = json.GetText(maker::kNoticeMember);
  if (!notice.empty())
    platform::WriteIniText(ProgramPath(kNoticeFile), kNoticeSection, kNoticeKey, OneLine(notice));

  const std::string version = json.GetText(maker::kVersionMember);
  if (version.empty()) return EndWithStatus(kStatusNoVersion);
  const int order = CompareVersions(gVersion, version);
  if (order > 0) return EndWithStatus(kStatusOwnIsNewer);
  // An update that is missing or not the maker's does not run; the program
  // runs on as it is.
  if (order < 0 && FileExists(program) &&
      StartVerifiedUpdate(program, gSettings.updatePublicKey, gProductName))
    return EndWithStatus(kStatusUpdateStarted);

  const std::string title = gProductName + " V" + gVersion;
  platform::ui::UiPost([title](platform::ui::Window& window) { window.SetTitle(title); });
  AppendLog(title);
}

}  // namespace app
