// Text to gzip bytes and back, the inner layer of the server frames.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class BinarySerializer {
public:
    // Base64 of the gzip of the UTF-8 bytes of str.
    static std::string Serialize(std::string_view str);
    // The gzip of the UTF-8 bytes of str.
    static std::vector<uint8_t> Serialize2(std::string_view str);
    // The UTF-8 text of the inflated data; nullopt for empty data or when nothing inflates.
    static std::optional<std::string> Deserialize(std::span<const uint8_t> data);
};
