// Clearing the browser cache and what one origin stored, in the order the
// browser's own "clear site data" goes: storage, IndexedDB tracking, DOM
// storage, databases, cache storage tracking.
#include <optional>
#include <string>

#include "foundation/json/json_writer.h"
#include "page/message_writer.h"
#include "page/origin_of_url.h"
#include "page/page_session.h"
#include "page/storage_id.h"

namespace page {
namespace {

enum class OriginParams {
  kNone,
  kOriginAndTypes,  // "origin" and "storageTypes"
  kOrigin,
  kSecurityOrigin,
  kLocalStorageId,
  kSessionStorageId,
};

struct OriginStep {
  std::string_view method;
  OriginParams params;
};

constexpr OriginStep kOriginSteps[] = {
    {"Storage.clearDataForOrigin", OriginParams::kOriginAndTypes},
    {"Storage.untrackIndexedDBForOrigin", OriginParams::kOrigin},
    {"IndexedDB.requestDatabaseNames", OriginParams::kSecurityOrigin},
    {"Storage.trackIndexedDBForOrigin", OriginParams::kOrigin},
    {"DOMStorage.clear", OriginParams::kLocalStorageId},
    {"DOMStorage.clear", OriginParams::kSessionStorageId},
    {"Database.disable", OriginParams::kNone},
    {"Database.enable", OriginParams::kNone},
    {"Storage.untrackCacheStorageForOrigin", OriginParams::kOrigin},
    {"CacheStorage.requestCacheNames", OriginParams::kSecurityOrigin},
    {"Storage.trackCacheStorageForOrigin", OriginParams::kOrigin},
};

constexpr std::string_view kStorageTypes =
    "appcache,cache_storage,cookies,indexeddb,local_storage,service_workers,websql";

void WriteOriginStep(MessageWriter& message, const OriginStep& step, std::string_view origin) {
  if (step.params == OriginParams::kNone) {
    message.Begin(step.method);
    return;
  }
  foundation::JsonWriter& writer = message.BeginParams(step.method);
  switch (step.params) {
    case OriginParams::kOriginAndTypes:
    case OriginParams::kOrigin:
      writer.Key("origin");
      writer.String(origin);
      if (step.params == OriginParams::kOriginAndTypes) {
        writer.Key("storageTypes");
        writer.String(kStorageTypes);
      }
      break;
    case OriginParams::kSecurityOrigin:
      writer.Key("securityOrigin");
      writer.String(origin);
      break;
    case OriginParams::kLocalStorageId:
    case OriginParams::kSessionStorageId:
      WriteStorageId(writer, origin, step.params == OriginParams::kLocalStorageId, false);
      break;
    case OriginParams::kNone:
      break;
  }
  writer.EndObject();
}

}  // namespace

bool PageSession::ClearBrowsingData(bool clearCookies, std::string_view origin, bool emptyOrigin) {
  MessageWriter message;
  if (EnsureConnected()) {
    message.Begin("Network.clearBrowserCache");
    SendCommand(nullptr, message);
  }
  std::optional<std::string> chosen;
  if (emptyOrigin) {
    chosen.emplace();
  } else if (!origin.empty()) {
    chosen.emplace(origin);
  } else if (const std::string shown = GetMainFrame().url;
             shown.starts_with("https") || shown.starts_with("http:")) {
    // Empty when the address gives none; pages off http and https
    // (about:blank, data:, files) have no origin to clear at all.
    chosen = OriginOfUrl(shown);
  }
  if (chosen && EnsureConnected()) {
    // Refusals are expected (domains a browser no longer has); each step goes on.
    for (const OriginStep& step : kOriginSteps) {
      WriteOriginStep(message, step, *chosen);
      SendCommand(nullptr, message);
    }
  }
  if (clearCookies) ClearCookies();
  return true;
}

}  // namespace page
