/*
 * Checks the boundary to the shared JSON library. One test reads the ELF dynamic symbol table of
 * RapidJSON.so in the program folder and requires its exported functions to match, name for name,
 * the list produced by expanding RAPIDJSON4C_FUNCTIONS. It then requires a binding to resolve each
 * listed entry. The other test keeps a detail::ScopedRapidJsonFolder alive on a temporary folder,
 * during which the checked document, value, buffer and writer calls fail or give empty results.
 * This includes a document parsed beforehand, which reads normally again once the scope ends.
 */
#include <elf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/json/json_document.h"
#include "foundation/json/json_writer.h"
#include "foundation/json/rapidjson_api.h"
#include "platform/fs_path.h"

namespace foundation {
namespace {

// The global, defined functions in a shared object's dynamic symbol table.
std::set<std::string> ExportedFunctions(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // A file shorter than an ELF64 header, including one that could not be opened, gives an empty
  // set, which cannot equal the expected list.
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    // sh_link of the dynamic symbol section names the string table section that holds the symbol
    // names; st_name is an offset into that table.
    const char* strings = bytes.data() + sections[sections[i].sh_link].sh_offset;
    auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sections[i].sh_offset);
    size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    // Entry 0 of an ELF symbol table is the reserved null symbol, so counting starts at 1.
    for (size_t s = 1; s < count; ++s) {
      int bind = ELF64_ST_BIND(symbols[s].st_info);
      // Undefined entries are imports from other objects and local bindings are invisible to a
      // loader, so only global and weak definitions count as exported.
      if (symbols[s].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      names.insert(strings + symbols[s].st_name);
    }
  }
  return names;
}

TEST(JsonLibrary, ExportsExactlyTheLayerFunctions) {
  std::set<std::string> expected;
// The X-macro list is expanded twice, here into inserted names and below into null checks on the
// bound table, so one list drives both checks.
#define QVK_NAME(name) expected.insert(#name);
  RAPIDJSON4C_FUNCTIONS(QVK_NAME)
#undef QVK_NAME
  auto file = platform::FsPath(platform::JoinPath(platform::ProgramFolder(), "RapidJSON.so"));
  EXPECT_EQ(ExportedFunctions(file), expected);
  EXPECT_TRUE(expected.count("rapidjson_docment_create"));
  EXPECT_TRUE(expected.count("rapidjson_value_destory"));

  detail::RapidJsonBinding binding;
  // The checks below read the bound table, so the test stops if the binding reports the library
  // unavailable.
  ASSERT_TRUE(binding.IsAvailable());
  const detail::RapidJsonApi& api = binding.Functions();
#define QVK_BOUND(name) EXPECT_NE(api.name, nullptr) << #name;
  RAPIDJSON4C_FUNCTIONS(QVK_BOUND)
#undef QVK_BOUND
}

TEST(JsonLibrary, AbsentLibraryGivesEmptyResults) {
  auto folder = std::filesystem::temp_directory_path() / "qvk-json-absent";
  std::filesystem::create_directories(folder);
  JsonDocument loaded;  // made while the library is there
  ASSERT_TRUE(loaded.Parse(R"({"a":1})"));
  {
    detail::ScopedRapidJsonFolder absent(folder.string());
    JsonDocument doc;
    EXPECT_FALSE(doc.Create());
    EXPECT_FALSE(doc.Parse(R"({"a":1})"));
    EXPECT_EQ(doc.GetHandle(), nullptr);
    EXPECT_EQ(doc.GetParseError(), 1);
    JsonValue value;
    EXPECT_FALSE(value.Create(kJsonObject));
    // A handle the library made earlier reads as nothing while it cannot be reached.
    EXPECT_EQ(loaded.GetValueByPointer("/a").GetHandle(), nullptr);
    EXPECT_EQ(loaded.FindMember("a").GetInt(), 0);
    EXPECT_EQ(loaded.GetType(), -1);
    EXPECT_EQ(loaded.ToText(), "");
    JsonStringBuffer buffer;
    EXPECT_FALSE(buffer.Create());
    JsonWriter writer;
    EXPECT_FALSE(writer.Create(buffer));
    EXPECT_FALSE(writer.StartObject());
    EXPECT_EQ(buffer.GetString(), "");
  }
  // Once absent is destroyed, the document parsed earlier serialises its original text again.
  EXPECT_EQ(loaded.ToText(), R"({"a":1})");
  std::filesystem::remove(folder);
}

}  // namespace
}  // namespace foundation
