#include "foundation/http_trust.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/codepage.h"

namespace foundation {
namespace {
std::mutex gTrustLock;
std::string gCaFile;  // gTrustLock; UTF-8, as the file system takes it
}  // namespace

void SetTrustedCaFile(std::string pemFile) {
  std::string path = platform::GbkToUtf8(pemFile);
  std::lock_guard lock(gTrustLock);
  gCaFile = std::move(path);
}

std::string TrustedCaFile() {
  std::lock_guard lock(gTrustLock);
  return platform::Utf8ToGbk(gCaFile);
}

void ApplyTlsTrust(void* handle) {
  CURL* curl = static_cast<CURL*>(handle);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string caFile;
  {
    std::lock_guard lock(gTrustLock);
    caFile = gCaFile;
  }
  if (caFile.empty()) return;
  // libcurl copies the text; the system's folder of authorities is left out
  // so that the named file alone decides.
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
}

}  // namespace foundation
