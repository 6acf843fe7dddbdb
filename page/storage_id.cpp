/*
 * Writes the nested "storageId" object naming a DOM storage area, adding a storage key derived
 * from the origin only when the caller asks for it.
 */
#include "page/storage_id.h"

#include <string>

#include "foundation/json/json_writer.h"

namespace page {

void WriteStorageId(foundation::JsonWriter& writer, std::string_view origin, bool isLocalStorage,
                    bool withStorageKey) {
  writer.Key("storageId");
  writer.StartObject();
  writer.Key("securityOrigin");
  writer.String(origin);
  if (withStorageKey) {
    writer.Key("storageKey");
    writer.String(std::string(origin) + "/");
  }
  writer.Key("isLocalStorage");
  writer.Bool(isLocalStorage);
  writer.EndObject();
}

}  // namespace page
