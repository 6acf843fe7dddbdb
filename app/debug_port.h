// The browser's debugging port as the window shows it and "port.ini" keeps it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kPortFile = "port.ini";
inline constexpr std::string_view kPortSection = "端口";
inline constexpr std::string_view kPortKey = "port";

// The number a port text starts with, by the program's one leading-number
// rule: blanks, a sign and digits, up to the first other character ("31234x"
// gives 31234; "abc" 0); 0 beyond 32 bits.
int32_t PortFromText(std::string_view text);

// The text for the port field: the field's own text when set; else the port
// saved in "port.ini" when it is a number above 0; else a free port just
// picked, which is then saved ("-1" when none was free).
std::string DebugPortFieldText(std::string fieldText);

}  // namespace app
