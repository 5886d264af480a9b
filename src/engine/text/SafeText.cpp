// Escaping and cutting of outside text for log lines and dialogs.
#include "engine/text/SafeText.h"

#include <algorithm>
#include <cstdint>

namespace engine {
namespace {

// Walks the input one character at a time, turns each into a piece that is either the character
// itself or a visible escape, and appends whole pieces until the next would pass the byte limit.
// Multi-byte characters are validated first, and a byte that starts no valid sequence is escaped
// alone, so reading resumes at the very next byte. Whatever is left over is marked by an ellipsis.
constexpr char kHex[] = "0123456789abcdef";

// High digit first: 0x1B becomes \x1b.
void AppendHexByte(std::string& out, uint8_t b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

// Length of the valid UTF-8 sequence at s[i], 0 when the byte there starts none.
size_t SequenceLength(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = byte(i);
    size_t len = 0;
    uint32_t cp = 0;
    // C0 and C1 could only start overlong forms, so two-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC yields 2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, surrogates and values past the Unicode range. E0 80 80 decodes to 0,
    // below the 0x800 that three bytes need.
    if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::string SafeText(std::string_view text, const SafeTextOptions& options) {
    std::string out;
    out.reserve(std::min(text.size(), options.maxBytes) + 16);
    size_t i = 0;
    std::string piece;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        size_t used = 1;
        piece.clear();
        if (b == '\n' && options.keepLineFeeds) {
            piece = "\n";
        } else if (b == '\n') {
            piece = "\\n";
        } else if (b == '\r') {
            piece = "\\r";
        } else if (b == '\t') {
            piece = "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            AppendHexByte(piece, b);
        } else if (b < 0x80) {
            piece = static_cast<char>(b);
        } else if (const size_t len = SequenceLength(text, i)) {
            used = len;
            // C1 controls (U+0080 to U+009F) are two bytes, C2 80 to C2 9F.
            if (len == 2 && b == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
                piece = "\\u00";
                piece += kHex[static_cast<uint8_t>(text[i + 1]) >> 4];
                piece += kHex[static_cast<uint8_t>(text[i + 1]) & 0x0F];
            } else {
                piece.assign(text.substr(i, len));
            }
        } else {
            AppendHexByte(piece, b);
        }
        // Checked before appending, so an escape is never cut in half either. The mark below comes
        // on top of maxBytes.
        if (out.size() + piece.size() > options.maxBytes) break;
        out += piece;
        i += used;
    }
    if (i < text.size()) {
        out += "\xE2\x80\xA6";  // an ellipsis
        // Counts input bytes, not the longer escaped form.
        if (options.countCut) out += " (" + std::to_string(text.size() - i) + " more bytes)";
    }
    return out;
}

}  // namespace engine
