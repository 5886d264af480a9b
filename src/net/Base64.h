// Base64 of the server frames (RFC 4648: standard alphabet, "=" padding, no line breaks). Decoding is
// strict, because the text comes from the network: anything else is refused, never guessed at.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net {

std::string Base64Encode(std::span<const uint8_t> bytes);
inline std::string Base64Encode(std::string_view bytes) {
    return Base64Encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// nullopt for a length that is not a multiple of 4, a character outside the alphabet, padding
// anywhere but at the end, or padding bits that are not zero.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace net
