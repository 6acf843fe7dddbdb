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
#include "platform/file_bytes.h"
#include "platform/fs_path.h"
#include "platform/ini_file.h"
#include "platform/process_halt.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"

namespace app {
namespace {

// What a file is called while it is being fetched.
constexpr std::string_view kPartSuffix = ".part";

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(platform::FsPath(path), error);
}

// Every ending leaves its status; the user also learns what happened and,
// where a setting is at fault, which one to set.
void EndWithStatus(std::string_view status, int exitCode, const std::string& message) {
  // After the user's close the program ends with 0: nothing of this end is
  // carried out, its status not written either.
  if (!platform::HaltOtherThreads()) return;
  platform::WriteIniText(ProgramPath(kStatusFile), kStatusSection, kStatusKey, status);
  EndAtStart(message + "（状态 " + std::string(status) + "，见 Secret Key.ini）", exitCode);
}

// What the settings file lacks, when a setting is empty: the file itself may
// be missing, a folder or unreadable.
std::string NotSet(std::string_view what) {
  const std::string problem = SettingsFileProblem();
  if (!problem.empty()) return problem + "，所以没有 " + std::string(what);
  return "settings.ini 中没有设置 " + std::string(what);
}

// Why a download failed, from how it ended.
std::string DownloadFailureCause(const DownloadOutcome& outcome) {
  if (outcome.httpStatus == 0) return "无法连接（连接失败、超时或证书不被信任）";
  if (outcome.httpStatus < 200 || outcome.httpStatus >= 300)
    return "服务器回答了 HTTP " + std::to_string(outcome.httpStatus);
  return "传输中断或内容为空";
}

// Fetches the update program and its signature under names of their own;
// both take their real names only when both arrived whole with a success
// status, so that an error page or a broken transfer never passes for the
// update program and the next start fetches again. The empty text when they
// were fetched, else what the user is told.
std::string FetchUpdateProgram(const std::string& program) {
  const std::string& url = gSettings.updateDownloadUrl;
  if (url.empty())
    return "程序目录中没有更新程序 update.exe，无法下载它：" + NotSet("[Update] DownloadUrl") +
           "。请在程序目录的 settings.ini 中设置 [Update] DownloadUrl，或把 update.exe "
           "放进程序目录。";
  const std::string signature = program + std::string(kSignatureSuffix);
  const std::string signatureUrl = url + std::string(kSignatureSuffix);
  const std::string programPart = program + std::string(kPartSuffix);
  const std::string signaturePart = signature + std::string(kPartSuffix);
  StartFileDownload(url, programPart, nullptr, 0);
  StartFileDownload(signatureUrl, signaturePart, nullptr, 0);
  WaitForDownloadOf(programPart);
  WaitForDownloadOf(signaturePart);

  std::string failure, advice = "请检查 settings.ini 的 [Update] DownloadUrl 和网络连接。";
  std::error_code error;
  for (const auto& [address, part] :
       {std::pair{url, programPart}, std::pair{signatureUrl, signaturePart}}) {
    const DownloadOutcome outcome = DownloadOutcomeOf(part);
    if (!outcome.Fetched()) {
      failure = "从 " + address + " 下载失败：" + DownloadFailureCause(outcome);
      break;
    }
  }
  // The signature first: an update program beside the program always has one.
  // Neither stays without the other.
  if (failure.empty()) {
    std::string placing = signature;
    std::filesystem::rename(platform::FsPath(signaturePart), platform::FsPath(placing), error);
    if (!error) {
      placing = program;
      std::filesystem::rename(platform::FsPath(programPart), platform::FsPath(placing), error);
      if (!error) return {};
      std::error_code ignored;
      std::filesystem::remove(platform::FsPath(signature), ignored);
    }
    failure = "下载的文件无法放成 " + placing + "（" + error.message() + "）";
    advice = "请确认程序目录可写，且其中没有这个名字的文件夹。";
  }
  for (const std::string& part : {programPart, signaturePart})
    std::filesystem::remove(platform::FsPath(part), error);
  return "程序目录中没有更新程序 update.exe，" + failure + "。" + advice;
}

// Why the server gave no answer, and what to set.
std::string NoAnswer(int httpStatus) {
  const std::string start = "无法向厂商服务器检查更新：";
  const std::string& host = gSettings.serverHost;
  if (host.empty())
    return start + NotSet("[Server] Host") +
           "。请在程序目录的 settings.ini 中设置 [Server] Host（厂商服务器，host 或 host:port）。";
  if (gUpdateUrl.empty())
    return start + "settings.ini 的 [Server] Host“" + host +
           "”不是 host 或 host:port 形式的地址。请改正它。";
  const std::string caFile = TrustedCaPath(gSettings);
  if (!caFile.empty() && !platform::ReadFileBytes(platform::FsPath(caFile)))
    return start + "settings.ini 的 [Server] CaFile 指定的证书文件 " + caFile +
           " 不存在或无法读取。请改正 CaFile，或删去它以使用系统的证书。";
  if (httpStatus != 0)
    return start + host + " 回答了 HTTP " + std::to_string(httpStatus) +
           "，但没有内容。请检查 settings.ini 的 [Server] Host 是否为厂商服务器。";
  return start + "无法连接 " + host +
         "（连接失败、超时或证书不被信任）。请检查 settings.ini 的 [Server] Host 和 CaFile，"
         "以及网络连接。";
}

std::string AskServer(int& httpStatus) {
  httpStatus = 0;
  if (gUpdateUrl.empty()) return {};
  return foundation::ConvertCharset(foundation::HttpRequest({.url = gUpdateUrl,
                                                             .method = foundation::kHttpGet,
                                                             .bodyText = maker::kUpdateBody,
                                                             .headers = maker::kUserAgentLine,
                                                             .status = &httpStatus}));
}

}  // namespace

void UpdateCheckThread(std::uintptr_t) {
  RunUpdateCheck();
}

void RunUpdateCheck() {
  const std::string program = ProgramPath(kUpdateProgramFile);
  if (!FileExists(program)) {
    // A fetched update program waits for the next start; none is a failure.
    const std::string failure = FetchUpdateProgram(program);
    if (!failure.empty()) return EndWithStatus(kStatusDownloaded, kExitFailed, failure);
    return EndWithStatus(kStatusDownloaded, kExitNormal,
                         "已下载更新程序 update.exe，请重新启动本程序。");
  }

  int httpStatus = 0;
  const std::string answer = AskServer(httpStatus);

  // Without a stop signal configured there is nothing to look for (an empty
  // text would be found in every answer).
  const std::string stopSignal = DecryptToken(gSettings.stopSignalToken, gSettings.tokenStopKey);
  if (!stopSignal.empty() && answer.find(stopSignal) != std::string::npos) {
    // The maker's notice is the box; the line says the same.
    const std::string notice = DecryptToken(gSettings.stopNoticeToken, gSettings.tokenStopKey);
    if (!platform::HaltOtherThreads()) return;
    platform::WriteIniText(ProgramPath(kStatusFile), kStatusSection, kStatusKey, kStatusStopped);
    ReportOnStandardError("厂商服务器停止了本程序：" + notice + "（状态 112，见 Secret Key.ini）");
    platform::ui::ShowMessageBox(notice);
    return EndProcess(kExitFailed);
  }
  if (answer.empty()) return EndWithStatus(kStatusNoAnswer, kExitFailed, NoAnswer(httpStatus));

  const std::string& host = gSettings.serverHost;
  const std::string block = foundation::ReplacePairs(
      foundation::ExtractBetween(answer, maker::UpdateBlockStart(gProductName),
                                 maker::UpdateBlockEnd(gProductName)),
      {{maker::kQuoteEntity, "\""}}, foundation::kReplaceAll, 1, /*caseSensitive=*/true);
  if (block.empty())
    return EndWithStatus(kStatusNoBlock, kExitFailed,
                         host +
                             " 的回答中没有版本信息。请检查 settings.ini 的 [Server] Host "
                             "是否为厂商服务器。");
  foundation::ScriptJson json;
  if (foundation::InitScriptJson(json)) json.Parse(block);

  const std::string notice = json.GetText(maker::kNoticeMember);
  if (!notice.empty())
    platform::WriteIniText(ProgramPath(kNoticeFile), kNoticeSection, kNoticeKey, OneLine(notice));

  const std::string version = json.GetText(maker::kVersionMember);
  if (version.empty())
    return EndWithStatus(kStatusNoVersion, kExitFailed,
                         host + " 的回答中没有版本号。请与厂商联系。");
  const int order = CompareVersions(gVersion, version);
  if (order > 0)
    return EndWithStatus(kStatusOwnIsNewer, kExitFailed,
                         "本程序的版本 " + gVersion + " 比厂商服务器上的版本 " + version +
                             " 新，不能运行。请与厂商联系。");
  // An update that is missing or not the maker's does not run; the program
  // runs on as it is.
  if (order < 0 && FileExists(program) &&
      StartVerifiedUpdate(program, gSettings.updatePublicKey, gProductName))
    return EndWithStatus(kStatusUpdateStarted, kExitNormal,
                         "已启动更新程序，更新到版本 " + version + "，本程序退出。");

  const std::string title = gProductName + " V" + gVersion;
  platform::ui::UiPost([title](platform::ui::Window& window) { window.SetTitle(title); });
  AppendLog(title);
}

}  // namespace app
