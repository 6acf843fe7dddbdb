// The "storageId" member that names a DOM storage area.
#pragma once

#include <string_view>

namespace foundation {
class JsonWriter;
}  // namespace foundation

namespace page {

// Writes "storageId":{"securityOrigin":origin[,"storageKey":origin + "/"],
// "isLocalStorage":...} into the object open on `writer`. The origin goes as
// given: one ending in "/" gets a key ending in "//".
void WriteStorageId(foundation::JsonWriter& writer, std::string_view origin, bool isLocalStorage,
                    bool withStorageKey = true);

}  // namespace page
