// Build tool: packs a built library into the image the program carries and
// writes the C++ source that compiles the image into the program.
//
//   pack_library <library> <image out> <source out> <variable> <file name>
//
// Image: magic 0x033E0F0D and the library's length (both 32-bit little-endian),
// then the library as one zlib stream. The source names the image, the file
// name to write it under and the library's MD5.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/md5.h"

namespace {

constexpr uint32_t kMagic = 0x033E0F0D;

bool ReadFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  bytes = std::move(content).str();
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

void AppendLe32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Backslashes and quotes escaped, as both the assembler's and C++'s string
// literals take them.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <library> <image out> <source out> <variable> <file name>\n",
                 argv[0]);
    return 2;
  }
  const std::string imagePath = argv[2], sourcePath = argv[3], variable = argv[4],
                    fileName = argv[5];
  std::string library;
  if (!ReadFile(argv[1], library) || library.size() > UINT32_MAX) {
    std::fprintf(stderr, "pack_library: cannot read %s\n", argv[1]);
    return 1;
  }

  uLongf packedLength = compressBound(library.size());
  std::string packed(packedLength, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                reinterpret_cast<const Bytef*>(library.data()), library.size(),
                Z_BEST_COMPRESSION) != Z_OK) {
    std::fprintf(stderr, "pack_library: cannot compress %s\n", argv[1]);
    return 1;
  }
  packed.resize(packedLength);
  std::string image;
  AppendLe32(image, kMagic);
  AppendLe32(image, static_cast<uint32_t>(library.size()));
  image += packed;

  const std::string symbol = "qvk_image_" + variable;
  std::ostringstream source;
  source << "// Made by pack_library from " << argv[1] << "; made again when it changes.\n"
         << "#include \"program/library_images.h\"\n\n"
         << "__asm__(\n"
         << "    \".section .rodata\\n\"\n"
         << "    \".balign 16\\n\"\n"
         << "    \".globl " << symbol << "\\n\"\n"
         << "    \".hidden " << symbol << "\\n\"\n"
         << "    \"" << symbol << ":\\n\"\n"
         << "    \"" << Escaped(".incbin \"" + Escaped(imagePath) + "\"") << "\\n\"\n"
         << "    \".globl " << symbol << "_end\\n\"\n"
         << "    \".hidden " << symbol << "_end\\n\"\n"
         << "    \"" << symbol << "_end:\\n\"\n"
         << "    \".previous\\n\");\n\n"
         << "extern \"C\" const uint8_t " << symbol << "[];\n"
         << "extern \"C\" const uint8_t " << symbol << "_end[];\n\n"
         << "namespace quorvik {\n"
         << "const app::LibraryFileSpec " << variable << " = {\"" << fileName << "\", \""
         << platform::Md5Hex(library) << "\", {" << symbol << ", " << symbol << "_end}};\n"
         << "}  // namespace quorvik\n";

  if (!WriteFile(imagePath, image) || !WriteFile(sourcePath, source.str())) {
    std::fprintf(stderr, "pack_library: cannot write %s or %s\n", imagePath.c_str(),
                 sourcePath.c_str());
    return 1;
  }
  return 0;
}
