// The library images compiled into the program; their definitions are made
// at build time from the libraries just built (pack_library.cpp).
#pragma once

#include "app/library_files.h"

namespace quorvik {

extern const app::LibraryFileSpec kHpSocketLibrary;
extern const app::LibraryFileSpec kRapidJsonLibrary;

}  // namespace quorvik
