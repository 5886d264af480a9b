// The gzip layer of the frame codec.
#include "net/BinarySerializer.h"

#include "net/Base64.h"
#include "net/GZipUtil.h"

namespace {

// A view without a copy, valid only while the characters behind s live.
std::span<const uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::string BinarySerializer::Serialize(std::string_view str) { return net::Base64Encode(Serialize2(str)); }

std::vector<uint8_t> BinarySerializer::Serialize2(std::string_view str) {
    return GZipUtil::Compress(Bytes(str));
}

std::optional<std::string> BinarySerializer::Deserialize(std::span<const uint8_t> data, size_t cap) {
    if (data.empty()) return std::nullopt;
    const auto plain = GZipUtil::Decompress(data, cap);
    // Decompress reports failure as an empty array, so a valid gzip of empty text cannot be told
    // from a damaged one and gives nullopt too.
    if (plain.empty()) return std::nullopt;
    return std::string(plain.begin(), plain.end());
}
