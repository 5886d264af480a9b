// The one test for addresses from outside that the program may open or fetch.
#pragma once

#include <string_view>

namespace engine {

// "http://" or "https://" (any case) followed by something, with no control character or space.
bool IsWebAddress(std::string_view url);

}  // namespace engine
