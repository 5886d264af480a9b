// Text helpers.
#include "engine/text/TextUtil.h"

#include <errno.h>
#include <iconv.h>
#include <unicode/stringoptions.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace engine {

// Converts and normalises text, with UTF-8 as the common form. FoldCase widens its input to
// UTF-16, the form ICU's folding call takes, and narrows the result again through the two
// converters here; if ICU reports a failure, the input comes back unfolded. The converters and
// CodePageToUtf8 put U+FFFD where they cannot read and carry on, so damaged input still yields
// text. No state outlives a call: the iconv descriptor belongs to a local handle.
std::string FoldCase(std::string_view s) {
    const std::u16string in = Utf8ToUtf16(s);
    std::u16string out(in.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n =
            u_strFoldCase(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                          reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                          U_FOLD_CASE_DEFAULT, &status);
        // ICU reports the full length it needs, so the second attempt gets a buffer of that size.
        // Folding can lengthen a text: "ß" becomes "ss".
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(n), u'\0');
            continue;
        }
        if (U_FAILURE(status)) return std::string(s);
        out.resize(static_cast<size_t>(n));
        return Utf16ToUtf8(out);
    }
    return std::string(s);
}

std::string_view TrimAscii(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(blanks);
    // A text of blanks alone must leave here, because substr would throw on a start of npos.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Each byte after the lead carries six bits: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const int extra = lead < 0x80         ? 0
                          : (lead >> 5) == 6  ? 1
                          : (lead >> 4) == 14 ? 2
                          : (lead >> 3) == 30 ? 3
                                              : -1;
        char32_t cp = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the text fails here, before its absent bytes could be
        // read.
        bool ok = extra >= 0 && i + static_cast<size_t>(extra < 0 ? 0 : extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Four bytes can spell values above 0x10FFFF, which no surrogate pair can carry.
        if (!ok || cp > 0x10FFFF) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        if (cp >= 0x10000) {
            // The 20 bits left are split in two halves of ten: U+1F600 becomes D83D DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // The increment inside the expression consumes the low surrogate, so the loop does not
            // meet it again as an unpaired one.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

namespace {

// Closes the descriptor on each way out of the caller. Copying is deleted because two copies would
// close the same descriptor twice.
class IconvHandle {
public:
    explicit IconvHandle(const char* from) : m_Cd(iconv_open("UTF-8", from)) {}
    ~IconvHandle() {
        if (Valid()) iconv_close(m_Cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    // iconv_open reports failure as -1 cast to iconv_t, so a test against null would miss it.
    bool Valid() const { return m_Cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_Cd; }

private:
    iconv_t m_Cd;
};

}  // namespace

std::optional<std::string> CodePageToUtf8(std::span<const uint8_t> in, const char* codePage, size_t unit) {
    IconvHandle cd(codePage);
    if (!cd.Valid()) return std::nullopt;
    std::string out;
    char buffer[4096];
    // iconv takes a non-const input pointer but never writes through it.
    char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd.Get(), &src, &srcLeft, &dst, &dstLeft);
        // Appended before the result is looked at, since the bytes converted ahead of an error or
        // a full buffer are good.
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1)) break;
        // Only the buffer was full; src and srcLeft have already moved on, so the next round
        // continues from there.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (cut off at the end), or anything else: skip one unit.
        AppendUtf8(out, 0xFFFD);
        // At least one byte, so the loop always advances, and no more than what is left.
        const size_t skip = std::min(std::max<size_t>(unit, 1), srcLeft);
        src += skip;
        srcLeft -= skip;
        // Puts the converter back in its initial state, so that a shift state from before the bad
        // unit does not colour what follows.
        iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace engine
