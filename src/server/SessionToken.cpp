// Token generation and digest on OpenSSL.
#include "server/SessionToken.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>

namespace server {
namespace {

// Two digits per byte, high half first: 0x0a becomes "0a", so the text is exactly 2 * n long.
std::string Hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace

std::optional<std::string> NewToken() {
    std::array<unsigned char, tokenBytes> bytes{};
    // Only 1 means success; on anything else the buffer must not become a token, since it may
    // still hold its initial zeros.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
    return Hex(bytes.data(), bytes.size());
}

std::string TokenHash(std::string_view token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int n = 0;
    // An empty result means the digest failed; on success n is 32, giving 64 digits.
    if (EVP_Digest(token.data(), token.size(), digest.data(), &n, EVP_sha256(), nullptr) != 1) return {};
    return Hex(digest.data(), n);
}

}  // namespace server
