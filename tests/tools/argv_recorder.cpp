// A stand-in for the update program: writes its arguments, one a line, to
// the file named by QVK_ARGV_RECORD, so a test can see how it was started.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* record = std::getenv("QVK_ARGV_RECORD");
  if (!record) return 2;
  std::FILE* out = std::fopen(record, "w");
  if (!out) return 3;
  for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  return std::fclose(out) == 0 ? 0 : 4;
}
