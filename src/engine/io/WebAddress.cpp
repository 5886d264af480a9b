// Web address check.
#include "engine/io/WebAddress.h"

#include <string>

#include "engine/text/TextUtil.h"

namespace engine {

// Accepts or refuses web addresses by their scheme and bytes, without parsing host or path.
// EscapeWebAddress rewrites the bytes it must and then puts its result through the same test.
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
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

std::optional<std::string> EscapeWebAddress(std::string_view url) {
    constexpr std::string_view kUnsafe = " \"<>\\^`{|}";
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        // '%' is not in the list, so "%20" stays as it is, while a UTF-8 "é" becomes "%C3%A9".
        if (u >= 0x80 || kUnsafe.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        } else {
            out += c;
        }
    }
    // Tested after escaping, so a space passes as "%20", but a tab, which is not escaped, still
    // refuses the address.
    if (!IsWebAddress(out)) return std::nullopt;
    return out;
}

}  // namespace engine
