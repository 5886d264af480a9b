// Small ASCII text helpers shared by every parser of settings, presets and messages.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// Without leading and trailing ASCII white space (space, tab, CR, LF, VT, FF).
std::string_view TrimAscii(std::string_view s);
// A-Z turned to a-z; every other byte unchanged.
std::string AsciiLower(std::string_view s);

}  // namespace engine
