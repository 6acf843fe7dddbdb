#include "app/program.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "app/folder_lock.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/process_end.h"
#include "app/program_folder.h"
#include "devtools/core.h"
#include "platform/fs_path.h"
#include "platform/ui/application.h"

namespace app {
namespace {

void WindowSystemCannotStart() {
  ReportOnStandardError(kWindowSystemUnreachableText);
  EndProcess(kExitFailed);
}

// Held until the process ends; the kernel lets go of it then.
bool TakeProgramFolder() {
  static FolderLock* const lock = new FolderLock(ProgramFolder());
  switch (lock->state()) {
    case FolderLock::State::kHeld:
      return true;
    case FolderLock::State::kHeldByAnother:
      EndAtStart(kSecondCopyText, kExitFailed);
      return false;
    case FolderLock::State::kCannotBeOpened:
      break;
  }
  EndAtStart(
      std::string(kFolderUnusableText) + " (" + lock->path() + ": " + strerror(lock->error()) + ")",
      kExitFailed);
  return false;
}

// Puts /dev/null on each standard descriptor the program was started without,
// before anything else is opened: a file, socket or pipe of ours at one of
// those numbers would pass for a standard stream, to our own messages and to
// the update program, which gets our standard streams.
void OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number, which is this one.
    [[maybe_unused]] const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
}

}  // namespace

int ProgramEntry(int argc, char** argv, std::span<const LibraryFileSpec> libraries) {
  OpenMissingStandardStreams();
  // Without a window system the toolkit would abort with a text of its own.
  if (!platform::ui::WindowSystemNamed(argc, argv)) {
    ReportOnStandardError(kNoWindowSystemText);
    return kExitFailed;
  }
  static int qtArgc;  // Qt keeps a reference for the application's life
  qtArgc = argc;
  platform::ui::Application application(qtArgc, argv, WindowSystemCannotStart);

  // Everything the program opens lives beside it: the libraries' binder, the
  // settings and state files, the browser profiles.
  SetProgramFolder(platform::ProgramFolder());
  // Every path is built absolute from it; the working folder follows all the same.
  [[maybe_unused]] const int changed = chdir(platform::FsPath(ProgramFolder()).c_str());
  // Before anything in the folder is read or written.
  if (!TakeProgramFolder()) return kExitFailed;

  ConstructGlobals();
  InitCodePage();
  SetLibraryFiles(libraries);
  if (!WriteSupportDlls()) return kExitFailed;

  auto window = LoadMainWindow();
  application.Run();
  // Closing the window stopped the core already, unless the loop ended another way.
  devtools::ShutdownDevToolsCore();
  window.reset();
  return kExitNormal;
}

}  // namespace app
