// libcurl's process-wide start, done once before the first transfer of any module.
#pragma once

namespace foundation {

void EnsureCurlGlobalInit();

}  // namespace foundation
