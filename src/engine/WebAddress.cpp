// Web address check.
#include "engine/WebAddress.h"

#include <cctype>
#include <string>

namespace engine {

bool IsWebAddress(std::string_view url) {
    std::string head(url.substr(0, 8));
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

}  // namespace engine
