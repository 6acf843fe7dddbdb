// The flag file of a processed video: the program's folder, "log/", the
// platform's video id and ".kuq", holding the one byte "1". A video counts as
// processed exactly when its flag file exists as a plain file.
//
// The id comes from the platform's answers, so only an id of ASCII digits
// names a flag file: anything else could reach outside "log" ("../x") or
// name one file for every id-less video (".kuq").
#pragma once

#include <string>
#include <string_view>

namespace app {

bool IsFlagFileId(std::string_view videoId);

// The flag file's path; empty for an id that names none.
std::string FlagFilePath(std::string_view videoId);

bool HasFlagFile(std::string_view videoId);

// Writes the flag file, making "log" first; false when it could not.
bool WriteFlagFile(std::string_view videoId);

}  // namespace app
