#include "app/program.h"

#include <unistd.h>

#include "app/globals.h"
#include "app/main_window.h"
#include "app/program_folder.h"
#include "devtools/core.h"
#include "platform/fs_path.h"
#include "platform/ui/application.h"

namespace app {

int ProgramEntry(int argc, char** argv, std::span<const LibraryFileSpec> libraries) {
  static int qtArgc;  // Qt keeps a reference for the application's life
  qtArgc = argc;
  platform::ui::Application application(qtArgc, argv);

  // Everything the program opens lives beside it: the libraries' binder, the
  // settings and state files, the browser profiles.
  SetProgramFolder(platform::ProgramFolder());
  // Every path is built absolute from it; the working folder follows all the same.
  [[maybe_unused]] const int changed = chdir(platform::FsPath(ProgramFolder()).c_str());

  ConstructGlobals();
  InitCodePage();
  SetLibraryFiles(libraries);
  if (!WriteSupportDlls()) return 1;

  auto window = LoadMainWindow();
  application.Run();
  // Closing the window stopped the core already, unless the loop ended another way.
  devtools::ShutdownDevToolsCore();
  window.reset();
  return 0;
}

}  // namespace app
