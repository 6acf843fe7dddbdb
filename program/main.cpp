// quorvik: the program's entry.
#include "app/process_end.h"
#include "app/program.h"
#include "program/library_images.h"

int main(int argc, char** argv) {
  const app::LibraryFileSpec libraries[] = {quorvik::kHpSocketLibrary, quorvik::kRapidJsonLibrary};
  app::EndProcess(app::ProgramEntry(argc, argv, libraries));
  return 0;
}
