// Records of the browser launch and of the tab operations.
#pragma once

#include <cstdint>
#include <string>

namespace browser {

// How the browser is started. Int fields are flags: 1 means set, every other
// value counts as not set. The launch writes back windowX and windowY when it
// cascades or replaces 99999, and startUrl when it is empty.
struct LaunchOptions {
  std::string proxyServer;  // not empty: --proxy-server, and no proxy extension
  std::string userAgent;
  int32_t startMaximized = 0;
  int32_t ignoreCertificateErrors = 0;
  int32_t keepDefaultBrowserCheck = 0;  // anything but 1 adds --no-default-browser-check
  int32_t keepFirstRun = 0;             // anything but 1 adds --no-first-run
  int32_t noReferrers = 0;
  std::string language;
  int32_t disableJava = 0;
  int32_t disableImages = 0;
  int32_t disablePlugins = 0;
  int32_t incognito = 0;
  int32_t disableJavaScript = 0;
  int32_t disableWebSecurity = 0;
  int32_t windowX = 0;
  int32_t windowY = 0;
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  std::string startUrl;  // empty: about:blank
};

// The proxy that the built-in proxy extension is set up with. Types: 1 http,
// 2 https, 3 socks4, 4 socks5, 5 direct, 6 system; any other: no extension.
struct ProxySettings {
  int32_t proxyType = 0;
  std::string proxyHost;
  int32_t proxyPort = 0;
  std::string proxyUser;
  std::string proxyPassword;
};

// A user extension: `sourceFolder` is copied into the profile folder under
// `name` and loaded from there.
struct ExtensionFolder {
  std::string name;
  std::string sourceFolder;
};

// One entry of the browser's target list.
struct TabInfo {
  std::string id;
  std::string title;
  std::string url;
  std::string type;
};

}  // namespace browser
