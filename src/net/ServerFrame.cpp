// Frame headers of the server frame; the payload layers run on the calling thread's codec.
#include "net/ServerFrame.h"

#include <cstdio>

#include "net/FrameCodec.h"

namespace {

// Lower case is accepted too, although the headers built here use upper case. -1 tells the caller
// that the character is no digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> ServerFrame::EncodeOutboundPayload(std::string_view key, std::string_view json) {
    return FrameCodec::ForThisThread().EncodeOutboundPayload(key, json);
}

std::optional<std::string> ServerFrame::DecodeOutboundPayload(std::string_view key, std::string_view payload,
                                                              size_t maxText) {
    return FrameCodec::ForThisThread().DecodeOutboundPayload(key, payload, maxText);
}

std::optional<std::string> ServerFrame::EncodeInboundPayload(std::string_view key, std::string_view json) {
    return FrameCodec::ForThisThread().EncodeInboundPayload(key, json);
}

std::optional<std::string> ServerFrame::DecodeInboundPayload(std::string_view key, std::string_view payload,
                                                             size_t maxText) {
    return FrameCodec::ForThisThread().DecodeInboundPayload(key, payload, maxText);
}

// For callers that hold the direction as a value. SocketClient4's Dispatch passes no maxText, so
// the default limit applies, and it drops the message on nullopt.
std::optional<std::string> ServerFrame::DecodePayload(EFrameDirection d, std::string_view key,
                                                      std::string_view payload, size_t maxText) {
    return FrameCodec::ForThisThread().DecodePayload(d, key, payload, maxText);
}

std::optional<std::string> ServerFrame::OutboundHeader(size_t length) {
    // The limit, FFFF in hex, also keeps the length field at four digits. 65536 would print as
    // "10000" and make the header one byte too long.
    if (length > maxOutboundPayload) return std::nullopt;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(length));
    // A length of 300 gives "012C" and so the nine bytes "80800012C".
    return std::string(outboundMark) + digits;
}

std::optional<std::string> ServerFrame::InboundHeader(size_t length, char spare) {
    // Checked before the cast to unsigned, so no large size_t is cut down to a plausible length.
    // The limit is 262144 - 13 = 262131, well within eight digits.
    if (length > maxInboundPayload) return std::nullopt;
    char digits[12];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(length));
    // Four mark bytes, the spare and eight digits make 13. With the default spare '0' the header
    // starts with "80800", just like an outbound one, so the direction must be known from
    // elsewhere.
    return std::string(inboundMark) + spare + digits;
}

std::optional<std::string> ServerFrame::EncodeOutbound(std::string_view key, std::string_view json) {
    return FrameCodec::ForThisThread().EncodeOutbound(key, json);
}

std::optional<std::string> ServerFrame::EncodeInbound(std::string_view key, std::string_view json,
                                                      char spare) {
    return FrameCodec::ForThisThread().EncodeInbound(key, json, spare);
}

std::optional<size_t> ServerFrame::ParseLength(EFrameDirection d, std::string_view header) {
    const std::string_view mark = d == EFrameDirection::Outbound ? outboundMark : inboundMark;
    const size_t size = HeaderSize(d);
    // The size test comes first and keeps every index below in bounds. Bytes after the header are
    // ignored, so a buffer that already holds payload may be passed.
    if (header.size() < size || header.substr(0, mark.size()) != mark) return std::nullopt;
    // Outbound: digits right after the mark; inbound: one spare byte between mark and digits.
    const size_t first = d == EFrameDirection::Outbound ? mark.size() : mark.size() + 1;
    size_t n = 0;
    for (size_t i = first; i < size; ++i) {
        const int digit = HexDigit(header[i]);
        if (digit < 0) return std::nullopt;
        // "0000012C" builds up as 1, then 1 * 16 + 2 = 18, then 18 * 16 + 12 = 300. Eight digits
        // at most stay within 32 bits, so n cannot overflow.
        n = n * 16 + static_cast<size_t>(digit);
    }
    // Only inbound lengths can fail here, since four outbound digits reach 65535 at most. A length
    // of 0 is valid and differs from nullopt.
    if (n > MaxPayload(d)) return std::nullopt;
    return n;
}
