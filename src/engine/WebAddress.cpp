// Web address check.
#include "engine/WebAddress.h"

#include <string>

#include "engine/TextUtil.h"

namespace engine {

// Accepts an address by its scheme, compared in lower case, and by a scan of its bytes; host and
// path are not parsed.
bool IsWebAddress(std::string_view url) {
    const std::string head = AsciiLower(url.substr(0, 8));
    size_t scheme = 0;
    if (head.starts_with("https://")) {
        scheme = 8;
    } else if (head.starts_with("http://")) {
        scheme = 7;
    } else {
        return false;
    }
    if (url.size() == scheme) return false;
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        // Unsigned, so that bytes above 0x7f do not turn negative and fail the first test.
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

}  // namespace engine
