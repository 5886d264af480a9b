// Encoding detection and conversion of outside text files (charts, definitions, song texts), so
// that everything past the reader sees valid UTF-8 only.
#include <algorithm>
#include <string>

#include "core/AppConst.h"
#include "engine/text/TextUtil.h"

namespace {

const char* const kTruncatedSequence = "非预期的byte格式";

// The byte at i, or an error when the data is too short for the test that asks for it. Lenient:
// a missing byte reads as 0, which no test's mark holds.
uint8_t ByteAt(std::span<const uint8_t> data, size_t i, bool lenient = false) {
    if (i >= data.size()) {
        if (lenient) return 0;
        throw TextDecodeError("text data too short for the encoding test");
    }
    return data[i];
}

int LeadingOnes(uint8_t b) {
    int n = 0;
    while (n < 8 && (b & (0x80 >> n)) != 0) ++n;
    return n;
}

using engine::AppendUtf8;

constexpr char32_t kReplacement = 0xFFFD;

// UTF-8 in, strictly valid UTF-8 out. The detection test accepts overlong forms, surrogates and
// five- or six-byte forms; each such sequence becomes one U+FFFD, as does each stray byte.
std::string SanitizeUtf8(std::span<const uint8_t> in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const uint8_t lead = in[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        const int len = LeadingOnes(lead);
        if (len < 2 || len > 6) {
            AppendUtf8(out, kReplacement);
            ++i;
            continue;
        }
        char32_t cp = lead & (0x7F >> len);
        size_t j = i + 1;
        while (j < in.size() && j < i + len && (in[j] & 0xC0) == 0x80) {
            cp = (cp << 6) | (in[j] & 0x3F);
            ++j;
        }
        if (j < i + len) {  // cut short: the bytes read so far are one bad sequence
            AppendUtf8(out, kReplacement);
            i = j;
            continue;
        }
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        const bool valid = len <= 4 && cp >= kMinimum[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        AppendUtf8(out, valid ? cp : kReplacement);
        i = j;
    }
    return out;
}

// A code page through the engine's converter; a missing converter is a decode error.
std::string ConvertCodePage(std::span<const uint8_t> in, const char* from, size_t unit) {
    auto text = engine::CodePageToUtf8(in, from, unit);
    if (!text) throw TextDecodeError(std::string("no converter for ") + from);
    return std::move(*text);
}

// Lenient: data that ends inside a sequence still counts as UTF-8 (the sanitiser marks the cut).
bool IsUtf8(std::span<const uint8_t> data, bool lenient) {
    int expected = 1;  // 1: no sequence open
    for (const uint8_t b : data) {
        if (expected == 1) {
            if (b < 0x80) continue;
            expected = LeadingOnes(b);
            if (expected == 1 || expected > 6) return false;
        } else {
            if ((b & 0xC0) != 0x80) return false;
            --expected;
        }
    }
    if (expected > 1 && !lenient) throw TextDecodeError(kTruncatedSequence);
    return true;
}

TextEncoding DetectType(std::span<const uint8_t> ss, bool lenient) {
    if (IsUtf8(ss, lenient)) return TextEncoding::UTF8;
    const auto at = [&](size_t i) { return ByteAt(ss, i, lenient); };
    if (at(0) == 0xFF && at(1) == 0xFE) return TextEncoding::UTF16LE;
    if (at(0) == 0xFE && at(1) == 0xFF) return TextEncoding::UTF16BE;
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return TextEncoding::UTF8;
    return TextEncoding::ShiftJIS;
}

std::string Convert(std::span<const uint8_t> buff, bool lenient) {
    std::string text;
    switch (DetectType(buff, lenient)) {
        case TextEncoding::UTF8:
            text = SanitizeUtf8(buff);
            break;
        // The mark survives the conversion as U+FEFF and is dropped below with the UTF-8 one.
        case TextEncoding::UTF16LE:
            text = ConvertCodePage(buff, "UTF-16LE", 2);
            break;
        case TextEncoding::UTF16BE:
            text = ConvertCodePage(buff, "UTF-16BE", 2);
            break;
        // Charts were written on Windows, so its variant of Shift_JIS.
        case TextEncoding::ShiftJIS:
            text = ConvertCodePage(buff, "CP932", 1);
            break;
    }
    if (text.empty()) throw TextDecodeError("empty text data");

    // Trailing NULs are padding of fixed-size buffers; an embedded NUL does not end the text.
    const size_t used = text.find_last_not_of('\0') + 1;  // 0 when all NUL
    if (text.starts_with("\xEF\xBB\xBF")) text = text.substr(3, used - 3);

    const size_t first = text.find_first_not_of('\0');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of('\0');
    return text.substr(first, last - first + 1);
}

}  // namespace

bool AppConst::IsUTF8Bytes(std::span<const uint8_t> data) { return IsUtf8(data, false); }

TextEncoding AppConst::GetType(std::span<const uint8_t> ss) { return DetectType(ss, false); }

std::string AppConst::ConvertToUTF8(std::span<const uint8_t> buff) { return Convert(buff, false); }

std::string AppConst::ConvertChartToUTF8(std::span<const uint8_t> buff) { return Convert(buff, true); }
