// Text to gzip bytes and back, the inner layer of the server frames.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/GZipUtil.h"

class BinarySerializer {
public:
    // Base64 of the gzip of the UTF-8 bytes of str.
    static std::string Serialize(std::string_view str);
    // The gzip of the UTF-8 bytes of str.
    static std::vector<uint8_t> Serialize2(std::string_view str);
    // The UTF-8 text of the inflated data; nullopt for empty data, when nothing inflates, or when
    // it would inflate to more than `cap` bytes (inflating stops there).
    static std::optional<std::string> Deserialize(std::span<const uint8_t> data,
                                                  size_t cap = GZipUtil::maxInflatedBytes);
};
