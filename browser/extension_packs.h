// The browser extensions a launch can install: the built-in packs (file
// images carried by the program) and the proxy extension's settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "browser/launch_types.h"
#include "foundation/text.h"

namespace browser {

enum class BuiltInPack {
  kProxy,  // sets the browser's proxy from ProxySettings
  kKestrom,
  kUserScripts  // needs the core's local script server
};

// The pack's bytes; every pack is empty in this build, and an empty pack is
// never unpacked or loaded.
foundation::Bytes BuiltInPackBytes(BuiltInPack pack);

// Writes the files of a pack under the profile folder and returns the
// extension's folder ("" when none). A pack is an index (code page 936 lines
// "\relative\path+-*/start+-*/length", start counted from 1, joined by CR LF),
// the bytes "+pack-split+", then the files' bytes one after another. Lines that
// do not split into three parts, name a path that leaves the folder or a range
// outside the data are skipped.
std::string UnpackPackBytes(std::string_view pack, std::string_view profileFolder);
std::string UnpackExtensionPack(BuiltInPack pack, std::string_view profileFolder);

// Whether the launch installs the proxy extension: a proxy type above 0, no
// proxy server given as an option or among the extra switches (any letter
// case), and a pack with content.
bool ProxyExtensionWanted(const ProxySettings& proxy, std::string_view proxyServerOption,
                          std::string_view extraSwitches, bool packHasContent);

// "http", "https", "socks4", "socks5", "direct", "system" for types 1 to 6;
// "" for any other.
std::string ProxyModeName(int32_t proxyType);

// The proxy extension's settings object as compact JSON (code page 936).
std::string ProxyExtensionConfigJson(const ProxySettings& proxy);

// Puts the settings and the mode name into the extension's script in place of
// its first "peizhiwenben1" and "peizhiwenben2". The file is UTF-8.
bool WriteProxyExtensionConfig(const ProxySettings& proxy, std::string_view scriptPath);

}  // namespace browser
