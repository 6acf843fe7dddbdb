/*
 * Writes a Manifest V3 extension's six files into a folder and computes the id for that folder
 * from a SHA-256 digest of its resolved absolute path. The manifest names a background worker that
 * keeps an offscreen document open. The popup page loads the report script, which defines the
 * report address, before the popup script, which reads it.
 */
#include "tests/support/popup_extension.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The offscreen permission lets the background worker create its document, and host access is
// limited to 127.0.0.1.
constexpr const char* kManifest = R"({
  "manifest_version": 3,
  "name": "Popup for browser tests",
  "version": "1.0",
  "background": {"service_worker": "background.js"},
  "permissions": ["offscreen"],
  "host_permissions": ["http://127.0.0.1/*"]
}
)";

// Runs on install, on browser start and at every worker start; hasDocument skips a second
// document, and the catch absorbs the error when two of these starts race.
constexpr const char* kBackground =
    R"(// An offscreen document stays listed while the worker sleeps.
async function keepListed() {
  try {
    if (await chrome.offscreen.hasDocument()) return;
    await chrome.offscreen.createDocument({
      url: 'offscreen.html',
      reasons: ['DOM_PARSER'],
      justification: 'keeps the extension in the target list'
    });
  } catch (e) {
    // Already made by another start event.
  }
}
chrome.runtime.onInstalled.addListener(keepListed);
chrome.runtime.onStartup.addListener(keepListed);
keepListed();
)";

constexpr const char* kOffscreen = "<!doctype html><title>offscreen</title>\n";

// report.js must come first so that kReportUrl is defined when popup.js runs.
constexpr const char* kPopupPage =
    "<!doctype html><title>popup</title>\n"
    "<script src=\"report.js\"></script>\n<script src=\"popup.js\"></script>\n";

// The report is sent with no-cors and any error is ignored, so the tab still closes; e.g. query
// "?stay=1" reports to reportUrl + "?stay=1" and leaves the tab open.
constexpr const char* kPopupScript = R"((async () => {
  try {
    await fetch(kReportUrl + location.search, {mode: 'no-cors'});
  } catch (e) {
  }
  if (location.search.includes('stay')) return;
  chrome.tabs.getCurrent((tab) => {
    if (tab) chrome.tabs.remove(tab.id);
  });
})();
)";

// Truncates any old file; false when the file cannot be opened or the write fails.
bool Write(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(out << text);
}

}  // namespace

// A directory error is ignored here and surfaces as a failed Write; the && chain stops at the
// first failed file. reportUrl goes between double quotes as is, so it must hold no quote or
// backslash.
bool WritePopupExtension(const std::string& folder, const std::string& reportUrl) {
  const fs::path dir(folder);
  std::error_code ec;
  fs::create_directories(dir, ec);
  return Write(dir / "manifest.json", kManifest) && Write(dir / "background.js", kBackground) &&
         Write(dir / "offscreen.html", kOffscreen) && Write(dir / "popup.html", kPopupPage) &&
         Write(dir / "popup.js", kPopupScript) &&
         Write(dir / "report.js", "const kReportUrl = \"" + reportUrl + "\";\n");
}

std::string UnpackedExtensionId(const std::string& folder) {
  std::error_code ec;
  const std::string path = fs::weakly_canonical(fs::absolute(folder), ec).string();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(path.data(), path.size(), digest, &length, EVP_sha256(), nullptr)) return {};
  std::string id;
  // Each of the first 16 digest bytes gives two letters, high nibble first, each nibble 0–15
  // mapped to 'a'–'p'; e.g. byte 0x3C gives "dm". The result is 32 letters, or empty when the
  // digest fails.
  for (unsigned int i = 0; i < 16 && i < length; ++i) {
    id += static_cast<char>('a' + (digest[i] >> 4));
    id += static_cast<char>('a' + (digest[i] & 0xF));
  }
  return id;
}

}  // namespace testsupport
