#include "browser/extension_packs.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace browser {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ExtensionPacks, SyntheticPackUnpacksUnderTheProfile) {
  testsupport::TempDir dir("qvk-pack");
  const std::string profile = dir.Sub("profile");
  const std::string pack =
      "\\Extensions\\abcd\\1.0_0\\manifest.json+-*/1+-*/5\r\n"
      "\\Extensions\\abcd\\1.0_0\\js\\bg.js+-*/6+-*/3\r\n"
      "not an entry\r\n"
      "\\..\\escaped.txt+-*/1+-*/2\r\n"
      "\\Extensions\\abcd\\1.0_0\\beyond+-*/7+-*/9\r\n"
      "\\top.txt+-*/9+-*/0"
      "+pack-split+"
      "hellobgs!";
  EXPECT_EQ(UnpackPackBytes(pack, profile), profile + "/Extensions/abcd/1.0_0");
  const fs::path folder = dir.Path() / "profile" / "Extensions" / "abcd" / "1.0_0";
  EXPECT_EQ(Read(folder / "manifest.json"), "hello");
  EXPECT_EQ(Read(folder / "js" / "bg.js"), "bgs");
  EXPECT_FALSE(fs::exists(folder / "beyond"));
  EXPECT_FALSE(fs::exists(dir.Path() / "escaped.txt"));
  EXPECT_TRUE(fs::exists(dir.Path() / "profile" / "top.txt"));

  EXPECT_EQ(UnpackPackBytes("\\a\\b\\c\\d+-*/1+-*/1", dir.Sub("other")), "");
  EXPECT_FALSE(fs::exists(dir.Path() / "other"));
}

TEST(ExtensionPacks, EveryBuiltInPackIsEmpty) {
  testsupport::TempDir dir("qvk-pack");
  for (BuiltInPack pack : {BuiltInPack::kProxy, BuiltInPack::kKestrom, BuiltInPack::kUserScripts}) {
    EXPECT_TRUE(BuiltInPackBytes(pack).empty());
    EXPECT_EQ(UnpackExtensionPack(pack, dir.Sub("p")), "");
  }
}

TEST(ExtensionPacks, ProxyExtensionOnlyWithoutAProxySwitch) {
  ProxySettings socks{4, "h", 1080, "", ""};
  EXPECT_TRUE(ProxyExtensionWanted(socks, "", "--disable-gpu", true));
  EXPECT_FALSE(ProxyExtensionWanted(socks, "", "--disable-gpu", false));
  EXPECT_FALSE(ProxyExtensionWanted(socks, "127.0.0.1:1", "", true));
  EXPECT_FALSE(ProxyExtensionWanted(socks, "", "--a --PROXY-SERVER=x:1", true));
  EXPECT_FALSE(ProxyExtensionWanted(ProxySettings{}, "", "", true));
}

TEST(ExtensionPacks, ProxySettingsPerType) {
  struct Case {
    int32_t type;
    const char* mode;
    const char* servers;  // the host and port members, from "http_host" to "socks_type"
  };
  const Case cases[] = {
      {1, "http",
       R"("http_host":"h","http_port":"8080","https_host":"","https_port":"","socks_host":"","socks_port":"","socks_type":"socks5")"},
      {2, "https",
       R"("http_host":"","http_port":"","https_host":"h","https_port":"8080","socks_host":"","socks_port":"","socks_type":"socks5")"},
      {3, "socks4",
       R"("http_host":"","http_port":"","https_host":"","https_port":"","socks_host":"h","socks_port":"8080","socks_type":"socks4")"},
      {4, "socks5",
       R"("http_host":"","http_port":"","https_host":"","https_port":"","socks_host":"h","socks_port":"8080","socks_type":"socks5")"},
      {5, "direct",
       R"("http_host":"","http_port":"","https_host":"","https_port":"","socks_host":"","socks_port":"","socks_type":"socks5")"},
      {6, "system",
       R"("http_host":"","http_port":"","https_host":"","https_port":"","socks_host":"","socks_port":"","socks_type":"socks5")"},
      {7, "",
       R"("http_host":"","http_port":"","https_host":"","https_port":"","socks_host":"","socks_port":"","socks_type":"socks5")"},
  };
  for (const Case& c : cases) {
    const ProxySettings proxy{c.type, "h", 8080, "u", "p\"w"};
    EXPECT_EQ(ProxyModeName(c.type), c.mode);
    EXPECT_EQ(
        ProxyExtensionConfigJson(proxy),
        std::string(R"({"pac_script_url":{"http":"","https":"","file":""},"pac_type":"file://",)") +
            c.servers +
            R"(,"bypasslist":"","proxy_rule":"singleProxy","internal":"","auth":{"enable":"","user":"u","pass":"p\"w"},"rules_mode":"Whitelist"})")
        << c.type;
  }
}

TEST(ExtensionPacks, ProxyScriptGetsSettingsAndMode) {
  testsupport::TempDir dir("qvk-proxy");
  // UTF-8 text around the places survives the trip through code page 936.
  ASSERT_TRUE(dir.WriteFile("background.js",
                            "// \xE4\xBB\xA3\xE7\x90\x86\nvar c = peizhiwenben1;\n"
                            "var m = \"peizhiwenben2\";\nvar again = peizhiwenben1;\n"));
  const ProxySettings proxy{1, "10.0.0.1", 3128, "peizhiwenben2", "\xC3\xDC"};  // 936 "密"
  ASSERT_TRUE(WriteProxyExtensionConfig(proxy, dir.Sub("background.js")));
  const std::string script = Read(dir.Path() / "background.js");
  EXPECT_EQ(script.find("// \xE4\xBB\xA3\xE7\x90\x86\nvar c = {\"pac_script_url\""), 0u);
  EXPECT_NE(script.find("\"user\":\"peizhiwenben2\",\"pass\":\"\xE5\xAF\x86\""), std::string::npos);
  EXPECT_NE(script.find("var m = \"http\";\nvar again = peizhiwenben1;\n"), std::string::npos);

  EXPECT_FALSE(WriteProxyExtensionConfig(proxy, dir.Sub("missing.js")));
}

}  // namespace
}  // namespace browser
