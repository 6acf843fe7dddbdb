/*
 * Writes a pack's files into the profile folder and prepares the proxy extension's script.
 * UnpackPackBytes reads the pack's index lines, checks each path and range, and writes the files.
 * It returns the extension folder named by the first usable line. ProxyExtensionConfigJson builds
 * the proxy settings, and WriteProxyExtensionConfig puts them into the script together with
 * ProxyModeName's name.
 */
#include "browser/extension_packs.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/json/json_document.h"
#include "foundation/text_search.h"
#include "platform/codepage.h"
#include "platform/fs_path.h"

namespace browser {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPackSeparator = "+pack-split+";
constexpr std::string_view kIndexSeparator = "+-*/";

// Always returns at least one part. Empty text gives one empty part, and a trailing separator
// gives an empty last part.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t cut = text.find(separator);
    parts.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return parts;
    text.remove_prefix(cut + separator.size());
  }
}

// The whole text must be digits. A sign, a blank, a trailing character or a number too large for
// size_t fails.
bool ParseCount(std::string_view text, std::size_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool WriteBytes(const fs::path& file, std::string_view bytes) {
  // Truncates any existing file. Returns false when the file cannot be opened or the write fails.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

// Both places are found in the script as it was, so a value that happens to
// hold the other placeholder is left alone.
void ReplacePlaceholders(std::string& text, std::string_view first, std::string_view firstValue,
                         std::string_view second, std::string_view secondValue) {
  const std::size_t firstAt = text.find(first);
  const std::size_t secondAt = text.find(second);
  const auto replace = [&](std::size_t at, std::string_view placeholder, std::string_view value) {
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  };
  // The later placeholder is replaced first, so the earlier one's offset stays valid. With the
  // first at 10 and the second at 40, offset 40 is replaced, then offset 10.
  if (secondAt != std::string::npos && (firstAt == std::string::npos || secondAt > firstAt)) {
    replace(secondAt, second, secondValue);
    replace(firstAt, first, firstValue);
  } else {
    replace(firstAt, first, firstValue);
    replace(secondAt, second, secondValue);
  }
}

}  // namespace

foundation::Bytes BuiltInPackBytes(BuiltInPack) {
  return {};
}

std::string UnpackPackBytes(std::string_view pack, std::string_view profileFolder) {
  const std::size_t cut = pack.find(kPackSeparator);
  if (cut == std::string_view::npos) return {};
  const std::string_view index = pack.substr(0, cut);
  const std::string_view data = pack.substr(cut + kPackSeparator.size());

  std::string extensionFolder;
  for (std::string_view line : Split(index, "\n")) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> fields = Split(line, kIndexSeparator);
    std::size_t start = 0;
    std::size_t length = 0;
    if (fields.size() != 3 || !ParseCount(fields[1], start) || !ParseCount(fields[2], length))
      continue;
    std::string relative(fields[0]);
    for (char& c : relative)
      if (c == '\\') c = '/';
    const std::vector<std::string_view> names = Split(relative, "/");
    bool leaves = false;
    for (std::string_view name : names) leaves = leaves || name == "..";
    // start counts from 1. With 10 data bytes, start 1 with length 10 and start 11 with length 0
    // both pass, but start 12 does not. Subtracting from the size keeps the checks from
    // overflowing.
    if (leaves || start < 1 || start - 1 > data.size() || length > data.size() - (start - 1))
      continue;
    // A path led by a slash leaves names[0] empty, so \a\b\c\f.js gives the folder profile/a/b/c.
    // Only the first accepted line with four or more names sets it.
    if (extensionFolder.empty() && names.size() >= 4)
      extensionFolder =
          platform::JoinPath(profileFolder, std::string(names[1]) + "/" + std::string(names[2]) +
                                                "/" + std::string(names[3]));
    const fs::path file = platform::FsPath(platform::JoinPath(profileFolder, relative));
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    WriteBytes(file, data.substr(start - 1, length));
  }
  return extensionFolder;
}

std::string UnpackExtensionPack(BuiltInPack pack, std::string_view profileFolder) {
  const foundation::Bytes bytes = BuiltInPackBytes(pack);
  // An empty pack writes nothing and gives "".
  return bytes.empty() ? std::string() : UnpackPackBytes(bytes, profileFolder);
}

bool ProxyExtensionWanted(const ProxySettings& proxy, std::string_view proxyServerOption,
                          std::string_view extraSwitches, bool packHasContent) {
  return proxy.proxyType > 0 && proxyServerOption.empty() &&
         foundation::FindText(extraSwitches, "--proxy-server=", 1, true) < 0 && packHasContent;
}

std::string ProxyModeName(int32_t proxyType) {
  static constexpr const char* kModes[] = {"http", "https", "socks4", "socks5", "direct", "system"};
  // Types start at 1, so 1 maps to "http". Zero, negatives and values of 7 or more give "".
  return proxyType >= 1 && proxyType <= 6 ? kModes[proxyType - 1] : "";
}

std::string ProxyExtensionConfigJson(const ProxySettings& proxy) {
  foundation::JsonDocument settings;
  settings.Create();
  settings.SetObject();
  const auto set = [&](std::string_view pointer, std::string_view text) {
    settings.CreateValueByPointer(pointer).SetString(text, settings.GetAllocator());
  };
  // The extension reads this shape; members in this order.
  for (const char* pointer :
       {"/pac_script_url/http", "/pac_script_url/https", "/pac_script_url/file"})
    set(pointer, "");
  set("/pac_type", "file://");
  for (const char* pointer :
       {"/http_host", "/http_port", "/https_host", "/https_port", "/socks_host", "/socks_port"})
    set(pointer, "");
  set("/socks_type", "socks5");
  set("/bypasslist", "");
  set("/proxy_rule", "singleProxy");
  set("/internal", "");
  for (const char* pointer : {"/auth/enable", "/auth/user", "/auth/pass"}) set(pointer, "");
  set("/rules_mode", "Whitelist");

  // Every member already exists as a string, so the switch only fills the chosen type's host and
  // port. Types 5 and 6, and any other type, leave them empty.
  const std::string port = std::to_string(proxy.proxyPort);
  switch (proxy.proxyType) {
    case 1:
      set("/http_host", proxy.proxyHost);
      set("/http_port", port);
      break;
    case 2:
      set("/https_host", proxy.proxyHost);
      set("/https_port", port);
      break;
    case 3:
    // Both SOCKS types share the socks members. socks_type becomes socks4 or socks5 in place of
    // the default.
    case 4:
      set("/socks_host", proxy.proxyHost);
      set("/socks_port", port);
      set("/socks_type", ProxyModeName(proxy.proxyType));
      break;
    default:
      break;
  }
  set("/auth/user", proxy.proxyUser);
  set("/auth/pass", proxy.proxyPassword);
  return settings.ToText();
}

bool WriteProxyExtensionConfig(const ProxySettings& proxy, std::string_view scriptPath) {
  const fs::path file = platform::FsPath(scriptPath);
  std::string script;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // The script is turned from UTF-8 into code page 936 so that the settings text, which is in
    // that code page, can be inserted. The whole script is turned back to UTF-8 when written.
    script = platform::Utf8ToGbk(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  ReplacePlaceholders(script, "peizhiwenben1", ProxyExtensionConfigJson(proxy), "peizhiwenben2",
                      ProxyModeName(proxy.proxyType));
  return WriteBytes(file, platform::GbkToUtf8(script));
}

}  // namespace browser
