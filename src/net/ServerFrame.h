// The server frame of both server connections: the two header layouts (client to server is
// "80800" + 4 upper-case hex digits, server to client is "8080" + one spare byte + 8 hex digits) and
// the two payload codecs. The client encodes outbound and decodes inbound; a server does the reverse,
// so both directions are offered both ways. The key is always passed in. Any thread may call: the
// payloads are made on the calling thread's own FrameCodec.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/GZipUtil.h"

enum class EFrameDirection {
    Outbound,  // client to server
    Inbound,   // server to client
};

class ServerFrame {
public:
    static constexpr std::string_view outboundMark = "80800";
    static constexpr std::string_view inboundMark = "8080";
    // What a receiver looks for when the start of its buffer is not a header.
    static constexpr std::string_view syncMark = "8080";
    static constexpr size_t outboundHeaderSize = 9;
    static constexpr size_t inboundHeaderSize = 13;
    static constexpr size_t maxOutboundPayload = 65535;
    // The client's receive buffer holds a whole frame, header included.
    static constexpr size_t receiveBufferSize = 262144;
    static constexpr size_t maxInboundPayload = receiveBufferSize - inboundHeaderSize;

    static constexpr size_t HeaderSize(EFrameDirection d) {
        return d == EFrameDirection::Outbound ? outboundHeaderSize : inboundHeaderSize;
    }
    static constexpr size_t MaxPayload(EFrameDirection d) {
        return d == EFrameDirection::Outbound ? maxOutboundPayload : maxInboundPayload;
    }

    // Outbound payload: Base64(AES(Base64(gzip(json)))). Encoding failures are logged (never the key).
    static std::optional<std::string> EncodeOutboundPayload(std::string_view key, std::string_view json);
    // `maxText`: the most the JSON text may inflate to; inflating stops as soon as it is passed.
    static std::optional<std::string> DecodeOutboundPayload(std::string_view key, std::string_view payload,
                                                            size_t maxText = GZipUtil::maxInflatedBytes);
    // Inbound payload: Base64(AES(gzip(json))), one Base64 layer less.
    static std::optional<std::string> EncodeInboundPayload(std::string_view key, std::string_view json);
    static std::optional<std::string> DecodeInboundPayload(std::string_view key, std::string_view payload,
                                                           size_t maxText = GZipUtil::maxInflatedBytes);
    // The JSON text of a payload of that direction; nullopt when any layer fails. Never throws.
    static std::optional<std::string> DecodePayload(EFrameDirection d, std::string_view key,
                                                    std::string_view payload,
                                                    size_t maxText = GZipUtil::maxInflatedBytes);

    // Headers; nullopt for a length the direction cannot carry (outbound: 65,536 and more).
    static std::optional<std::string> OutboundHeader(size_t length);
    static std::optional<std::string> InboundHeader(size_t length, char spare = '0');

    // Header and payload in one buffer; nullopt when encoding fails or the payload is over the
    // direction's limit (the message is then not sent).
    static std::optional<std::string> EncodeOutbound(std::string_view key, std::string_view json);
    static std::optional<std::string> EncodeInbound(std::string_view key, std::string_view json,
                                                    char spare = '0');

    // The payload length of a header (at least HeaderSize(d) bytes); nullopt when the mark is wrong,
    // a length digit is not hexadecimal, or the length is over the direction's limit.
    static std::optional<size_t> ParseLength(EFrameDirection d, std::string_view header);
};
