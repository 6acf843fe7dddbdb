// A Manifest V3 extension for browser tests, loaded unpacked. Its offscreen
// document keeps it in the target list as a "background_page" (the service
// worker is listed only while it runs). Its "popup.html" requests the report
// address with its own query appended, then closes its tab, unless the query
// contains "stay".
#pragma once

#include <string>

namespace testsupport {

// Writes the extension's files into `folder` (made when missing); the popup
// reports to `reportUrl`, e.g. "http://127.0.0.1:PORT/report".
bool WritePopupExtension(const std::string& folder, const std::string& reportUrl);

// The id Chromium gives an extension loaded unpacked from `folder`: the first
// 32 hex digits of SHA-256 over the absolute path (links resolved), 0-f
// written as a-p.
std::string UnpackedExtensionId(const std::string& folder);

}  // namespace testsupport
