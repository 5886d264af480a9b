// The payload layers of the server frame, on the codec's own gzip streams.
#include "net/FrameCodec.h"

#include <cstdint>
#include <span>
#include <vector>

#include "engine/Log.h"
#include "net/AESHelper.h"
#include "net/Base64.h"

namespace {

// Only a view: the text passed in must outlive the call that reads it.
std::span<const uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The key is tested before the cipher runs so that a bad key gets its own log line, apart from a
// failure of the cipher itself.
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

// Undoes EncryptToBase64 in reverse order. Nothing is logged here; text that is not strict Base64
// ends as nullopt before the key is used.
std::optional<std::vector<uint8_t>> DecryptFromBase64(std::string_view key, std::string_view text) {
    const auto cipher = net::Base64Decode(text);
    if (!cipher) return std::nullopt;
    return AESHelper::Decrypt(key, *cipher);
}

}  // namespace

// The reference is to the calling thread's own object, which dies with that thread, so it must not
// be kept or handed to another one.
FrameCodec& FrameCodec::ForThisThread() {
    thread_local FrameCodec codec;
    return codec;
}

std::optional<std::string> FrameCodec::Inflate(std::span<const uint8_t> zipped, size_t maxText) {
    if (zipped.empty()) return std::nullopt;
    const auto plain = m_Inflater.Decompress(zipped, maxText);
    // Copied before the test for an empty result, so a message that failed or hit its cap still
    // reports how much was inflated.
    m_LastInflated = m_Inflater.LastInflated();
    m_LastReachedCap = m_Inflater.LastReachedCap();
    if (plain.empty()) return std::nullopt;
    return std::string(plain.begin(), plain.end());
}

// Outbound payloads carry one layer more than inbound ones: gzip, Base64, AES, Base64 again. Empty
// JSON is refused here, matching Inflate, which cannot return an empty text either.
std::optional<std::string> FrameCodec::EncodeOutboundPayload(std::string_view key, std::string_view json) {
    if (json.empty()) return std::nullopt;
    const std::string inner = net::Base64Encode(m_Deflater.Compress(Bytes(json)));
    return EncryptToBase64(key, Bytes(inner));
}

std::optional<std::string> FrameCodec::DecodeOutboundPayload(std::string_view key, std::string_view payload,
                                                             size_t maxText) {
    // Cleared up front because the returns below may come before Inflate, and the counts of the
    // previous message would then still stand.
    m_LastInflated = 0;
    m_LastReachedCap = false;
    const auto inner = DecryptFromBase64(key, payload);
    if (!inner) return std::nullopt;
    const auto zipped =
        net::Base64Decode(std::string_view(reinterpret_cast<const char*>(inner->data()), inner->size()));
    if (!zipped) return std::nullopt;
    return Inflate(*zipped, maxText);
}

// The gzip bytes go straight into the cipher, with no inner Base64, so DecodeInboundPayload must
// inflate directly after decrypting.
std::optional<std::string> FrameCodec::EncodeInboundPayload(std::string_view key, std::string_view json) {
    if (json.empty()) return std::nullopt;
    return EncryptToBase64(key, m_Deflater.Compress(Bytes(json)));
}

std::optional<std::string> FrameCodec::DecodeInboundPayload(std::string_view key, std::string_view payload,
                                                            size_t maxText) {
    m_LastInflated = 0;
    m_LastReachedCap = false;
    const auto zipped = DecryptFromBase64(key, payload);
    if (!zipped) return std::nullopt;
    return Inflate(*zipped, maxText);
}

std::optional<std::string> FrameCodec::DecodePayload(EFrameDirection d, std::string_view key,
                                                     std::string_view payload, size_t maxText) {
    // Turns exceptions into nullopt for this entry point only; the two direction-specific decoders
    // let them through to a direct caller.
    try {
        return d == EFrameDirection::Outbound ? DecodeOutboundPayload(key, payload, maxText)
                                              : DecodeInboundPayload(key, payload, maxText);
    } catch (const std::exception&) {
        return std::nullopt;  // bad_alloc at worst: the payload is dropped like any other bad one
    }
}

std::optional<std::string> FrameCodec::EncodeOutbound(std::string_view key, std::string_view json) {
    auto payload = EncodeOutboundPayload(key, json);
    if (!payload) return std::nullopt;
    // The header states the length of the final Base64 text, so it can only be made once the
    // payload is complete.
    auto frame = ServerFrame::OutboundHeader(payload->size());
    if (!frame) return std::nullopt;  // too long to send: dropped without a word
    *frame += *payload;
    return frame;
}

// Same order as EncodeOutbound, with the spare character passed on to the header.
std::optional<std::string> FrameCodec::EncodeInbound(std::string_view key, std::string_view json,
                                                     char spare) {
    auto payload = EncodeInboundPayload(key, json);
    if (!payload) return std::nullopt;
    auto frame = ServerFrame::InboundHeader(payload->size(), spare);
    if (!frame) return std::nullopt;
    *frame += *payload;
    return frame;
}
