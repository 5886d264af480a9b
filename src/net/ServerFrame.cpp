// Frame headers and payload layers of the server frame.
#include "net/ServerFrame.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "engine/Log.h"
#include "net/AESHelper.h"
#include "net/Base64.h"
#include "net/BinarySerializer.h"
#include "net/GZipUtil.h"

namespace {

std::span<const uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::optional<std::string> EncryptToBase64(std::string_view key, std::span<const uint8_t> plain) {
    if (!AESHelper::IsValidKey(key)) {
        engine::Log::Error("AesEncrypt error : the server key is missing or not 16 bytes");
        return std::nullopt;
    }
    const auto cipher = AESHelper::Encrypt(key, plain);
    if (!cipher) {
        engine::Log::Error("AesEncrypt error : the cipher failed");
        return std::nullopt;
    }
    return net::Base64Encode(*cipher);
}

std::optional<std::vector<uint8_t>> DecryptFromBase64(std::string_view key, std::string_view text) {
    const auto cipher = net::Base64Decode(text);
    if (!cipher) return std::nullopt;
    return AESHelper::Decrypt(key, *cipher);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> ServerFrame::EncodeOutboundPayload(std::string_view key, std::string_view json) {
    if (json.empty()) return std::nullopt;
    const std::string inner = BinarySerializer::Serialize(json);
    return EncryptToBase64(key, Bytes(inner));
}

std::optional<std::string> ServerFrame::DecodeOutboundPayload(std::string_view key, std::string_view payload,
                                                              size_t maxText) {
    const auto inner = DecryptFromBase64(key, payload);
    if (!inner) return std::nullopt;
    const auto zipped =
        net::Base64Decode(std::string_view(reinterpret_cast<const char*>(inner->data()), inner->size()));
    if (!zipped) return std::nullopt;
    return BinarySerializer::Deserialize(*zipped, maxText);
}

std::optional<std::string> ServerFrame::EncodeInboundPayload(std::string_view key, std::string_view json) {
    if (json.empty()) return std::nullopt;
    return EncryptToBase64(key, BinarySerializer::Serialize2(json));
}

std::optional<std::string> ServerFrame::DecodeInboundPayload(std::string_view key, std::string_view payload,
                                                             size_t maxText) {
    const auto zipped = DecryptFromBase64(key, payload);
    if (!zipped) return std::nullopt;
    return BinarySerializer::Deserialize(*zipped, maxText);
}

std::optional<std::string> ServerFrame::DecodePayload(EFrameDirection d, std::string_view key,
                                                      std::string_view payload, size_t maxText) {
    try {
        return d == EFrameDirection::Outbound ? DecodeOutboundPayload(key, payload, maxText)
                                              : DecodeInboundPayload(key, payload, maxText);
    } catch (const std::exception&) {
        return std::nullopt;  // bad_alloc at worst: the payload is dropped like any other bad one
    }
}

std::optional<std::string> ServerFrame::OutboundHeader(size_t length) {
    if (length > maxOutboundPayload) return std::nullopt;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(length));
    return std::string(outboundMark) + digits;
}

std::optional<std::string> ServerFrame::InboundHeader(size_t length, char spare) {
    if (length > maxInboundPayload) return std::nullopt;
    char digits[12];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(length));
    return std::string(inboundMark) + spare + digits;
}

std::optional<std::string> ServerFrame::EncodeOutbound(std::string_view key, std::string_view json) {
    auto payload = EncodeOutboundPayload(key, json);
    if (!payload) return std::nullopt;
    auto frame = OutboundHeader(payload->size());
    if (!frame) return std::nullopt;  // too long to send: dropped without a word
    *frame += *payload;
    return frame;
}

std::optional<std::string> ServerFrame::EncodeInbound(std::string_view key, std::string_view json,
                                                      char spare) {
    auto payload = EncodeInboundPayload(key, json);
    if (!payload) return std::nullopt;
    auto frame = InboundHeader(payload->size(), spare);
    if (!frame) return std::nullopt;
    *frame += *payload;
    return frame;
}

std::optional<size_t> ServerFrame::ParseLength(EFrameDirection d, std::string_view header) {
    const std::string_view mark = d == EFrameDirection::Outbound ? outboundMark : inboundMark;
    const size_t size = HeaderSize(d);
    if (header.size() < size || header.substr(0, mark.size()) != mark) return std::nullopt;
    // Outbound: digits right after the mark; inbound: one spare byte between mark and digits.
    const size_t first = d == EFrameDirection::Outbound ? mark.size() : mark.size() + 1;
    size_t n = 0;
    for (size_t i = first; i < size; ++i) {
        const int digit = HexDigit(header[i]);
        if (digit < 0) return std::nullopt;
        n = n * 16 + static_cast<size_t>(digit);
    }
    if (n > MaxPayload(d)) return std::nullopt;
    return n;
}
