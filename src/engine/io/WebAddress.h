// The one test for addresses from outside that the program may open or fetch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// "http://" or "https://" (any case) followed by something, with no control character or space.
bool IsWebAddress(std::string_view url);

// The address with every byte a URI may not hold as it is (spaces, quotes, angle brackets, braces,
// back slashes, bytes of 0x80 and above) written as a %XX escape; escapes already there stay.
// None when the result is not a web address (IsWebAddress).
std::optional<std::string> EscapeWebAddress(std::string_view url);

}  // namespace engine
