// Strict RFC 4648 Base64.
#include "net/Base64.h"

#include <array>

namespace net {

namespace {

// The index of a character is its six-bit value. The literal also holds a closing NUL at index 64,
// which neither the & 63 look-ups nor the loop in MakeReverse reaches.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kAlphabet at compile time. Every byte outside it maps to -1, and so does '=', which is
// how Base64Decode refuses padding in the wrong place: in "TQ=A" the '=' is looked up as data and
// fails.
constexpr std::array<int8_t, 256> MakeReverse() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kReverse = MakeReverse();

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
    // Written in place: appending a character at a time costs more than the table look-ups.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    // The string was filled with '=', so the short tail writes only its data characters. One byte
    // 0x4D becomes 0x4D0000, whose top two groups are 19 and 16, giving "TQ==".
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        const uint32_t v = uint32_t{bytes[i]} << 16;
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
    }
    return out;
}

// Empty text is valid and gives an empty vector, not nullopt.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        uint32_t v = 0;
        for (int k = 0; k < 4 - pad; ++k) {
            const int8_t d = kReverse[static_cast<uint8_t>(text[i + k])];
            if (d < 0) return std::nullopt;
            // The four characters land at shifts 18, 12, 6 and 0.
            v |= static_cast<uint32_t>(d) << (18 - 6 * k);
        }
        // Padding bits must be zero, so that each byte string has exactly one text.
        if (pad == 2 && (v & 0xFFFF) != 0) return std::nullopt;
        // "TWE=" passes, since E is 4 and 4 << 6 is 0x100; "TWF=" leaves 0x40 and is refused.
        if (pad == 1 && (v & 0xFF) != 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>(v >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

}  // namespace net
