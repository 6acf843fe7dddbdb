// Registers the core's listener routines on its agent, in the agent's order.
#pragma once

#include "devtools/hpsocket/hp_http_agent.h"

namespace devtools {

void RegisterAgentListeners(HpHttpAgent& agent);

}  // namespace devtools
