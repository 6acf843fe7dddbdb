// The browser's profile folder: whether a running browser holds it, emptying
// and re-creating it, a template copied in, user extensions copied in. Paths
// are code page 936 texts ("\" or "/"); every file step reports by error code
// and never throws.
#pragma once

#include <string>
#include <string_view>

#include "browser/launch_types.h"

namespace browser {

// True when a running browser holds the folder: its "SingletonLock" link
// (target "host-pid") exists and names another host, or a live pid on this
// one, or cannot be read as such. A dead pid's lock, no lock and no folder are
// free.
bool IsDataDirLocked(std::string_view folder);

// With `clear`: deletes the folder with everything in it (links are removed,
// never followed), creates it again (mode 0700) and copies the template in,
// when one is given. Without: creates the folder when it is missing. False when
// the folder is not there afterwards, or when `clear` names the root or the
// home folder, which are never emptied.
bool PrepareProfileFolder(std::string_view folder, bool clear, std::string_view templateFolder);

// Copies the ordinary files directly inside the template into the profile
// folder, creates its "Default" folder and copies the ordinary files directly
// inside the template's "Default" into it. Subfolders are not copied.
void CopyProfileTemplate(std::string_view profileFolder, std::string_view templateFolder);

// Replaces the profile's folder `extension.name` by a copy of
// `extension.sourceFolder` and returns its path; "" when the name is not one
// plain folder name or the copy failed.
std::string CopyUserExtension(const ExtensionFolder& extension, std::string_view profileFolder);

}  // namespace browser
