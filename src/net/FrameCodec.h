// The payload codecs of the server frame on compression streams kept for reuse: a message costs
// its own bytes, not the setup of a gzip stream. Frames are byte for byte those of ServerFrame.
// Not shared between threads: one per thread (ForThisThread) or per owner that is never entered
// twice at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/GZipUtil.h"
#include "net/ServerFrame.h"

class FrameCodec {
public:
    FrameCodec() = default;
    FrameCodec(const FrameCodec&) = delete;
    FrameCodec& operator=(const FrameCodec&) = delete;

    // The codec of the calling thread, made on its first use there.
    static FrameCodec& ForThisThread();

    // As the functions of the same names in ServerFrame.
    std::optional<std::string> EncodeOutboundPayload(std::string_view key, std::string_view json);
    std::optional<std::string> DecodeOutboundPayload(std::string_view key, std::string_view payload,
                                                     size_t maxText = GZipUtil::maxInflatedBytes);
    std::optional<std::string> EncodeInboundPayload(std::string_view key, std::string_view json);
    std::optional<std::string> DecodeInboundPayload(std::string_view key, std::string_view payload,
                                                    size_t maxText = GZipUtil::maxInflatedBytes);
    std::optional<std::string> DecodePayload(EFrameDirection d, std::string_view key,
                                             std::string_view payload,
                                             size_t maxText = GZipUtil::maxInflatedBytes);
    std::optional<std::string> EncodeOutbound(std::string_view key, std::string_view json);
    std::optional<std::string> EncodeInbound(std::string_view key, std::string_view json, char spare = '0');

    // The bytes the last decode inflated (0 when it failed before inflating), and whether it
    // stopped at its maxText.
    size_t LastInflated() const { return m_LastInflated; }
    bool LastReachedCap() const { return m_LastReachedCap; }

private:
    std::optional<std::string> Inflate(std::span<const uint8_t> zipped, size_t maxText);

    GZipDeflater m_Deflater;
    GZipInflater m_Inflater;
    size_t m_LastInflated = 0;
    bool m_LastReachedCap = false;
};
