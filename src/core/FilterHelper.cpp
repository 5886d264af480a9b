// The bad-word filter. Texts are worked on as Unicode code points; unmasked characters keep
// their original bytes, so text that is not valid UTF-8 passes through unchanged.
#include "core/FilterHelper.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace {

// Finds listed words in a text and masks them by character position. Filter rebuilds the lexicon,
// decodes the text, and looks up each folded character in a table indexed by a word's first
// character; Check then compares the rest of each word in that slot. Check reads the start from
// `cursor` and hands the matched length back in `wordlenght`, so one object cannot serve two
// Filter calls at once. The byte offsets kept while decoding let unmasked characters be copied out
// exactly as they came in.
struct Decoded {
    std::u32string chars;
    std::vector<size_t> offsets;  // byte offset of each character, plus the end
};

// Strict UTF-8; each byte of a malformed sequence becomes one U+FFFD.
Decoded Decode(std::string_view s) {
    Decoded d;
    size_t i = 0;
    while (i < s.size()) {
        d.offsets.push_back(i);
        const auto b0 = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            len = 1, c = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, c = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, c = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, c = b0 & 0x07, min = 0x10000;
        }
        // A stray continuation byte leaves len at 0, and a sequence cut off by the end of the text
        // fails here before any byte past the end is read.
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 =
            // U+00E9.
            c = (c << 6) | (b & 0x3F);
        }
        // Rejects overlong forms, surrogates and values above U+10FFFF. C0 80 decodes to 0, below
        // the two-byte minimum 0x80, so it counts as malformed.
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        // Advancing by a single byte lets decoding pick up again at the next valid character.
        if (!ok) len = 1, c = 0xFFFD;
        d.chars.push_back(c);
        i += len;
    }
    // The extra end offset lets the last character's byte length be computed like the others, as
    // the next offset minus its own.
    d.offsets.push_back(s.size());
    return d;
}

// Appends one character as UTF-8, with U+FFFD in place of surrogates and out-of-range values.
// U+4E2D becomes E4 B8 AD.
void Encode(char32_t c, std::string& out) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Simple one-to-one lower case of the Latin, Greek and Cyrillic letters; others are unchanged.
char32_t ToLower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c < 0xC0) return c;
    // U+00D7 is the multiplication sign, which sits among the capitals and has no lower case.
    if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (c == 0x178) return 0xFF;
        // In this block capitals and small letters alternate, but which parity is the capital
        // changes along the way: U+0100 goes to U+0101, while from U+0139 the odd code is the
        // capital and goes to U+013A.
        const bool evenUpper = c < 0x138 || (c >= 0x14A && c < 0x178);
        return ((c % 2 == 0) == evenUpper) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9) return c == 0x3A2 ? c : c + 0x20;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

bool isCHS(char32_t c) { return c >= 0x4E00 && c <= 0x9FA5; }
bool isNum(char32_t c) { return c >= '0' && c <= '9'; }
bool isAlphabet(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Whatever is not a digit, an ASCII letter or in U+4E00..U+9FA5 counts as a separator, including
// the U+FFFD of malformed bytes.
bool IsSeparator(char32_t c) { return !isCHS(c) && !isNum(c) && !isAlphabet(c); }

}  // namespace

FilterHelper::FilterHelper() : MEMORYLEXICON(kLexiconSlots) {}

FilterHelper::FilterHelper(std::string path)
    : dictionaryPath(std::move(path)), MEMORYLEXICON(kLexiconSlots) {}

std::u32string FilterHelper::ToDBC(std::u32string_view input) {
    std::u32string out(input);
    for (auto& c : out) {
        if (c == 0x3000) {
            c = U' ';
        } else if (c >= 0xFF01 && c <= 0xFF5E) {
            // Full-width U+FF21 becomes U+0041 'A' here and is then lowered to 'a'.
            c -= 0xFEE0;
        }
        c = ToLower(c);
    }
    return out;
}

std::string FilterHelper::ToDBC(std::string_view utf8) {
    std::string out;
    for (char32_t c : ToDBC(Decode(utf8).chars)) Encode(c, out);
    return out;
}

void FilterHelper::LoadDictionary() {
    // Only slots filled by the previous build are reset, which spares a walk over the whole table.
    // This happens before the early returns, so an empty path or a missing list leaves an empty
    // lexicon and Filter masks nothing.
    for (char16_t slot : m_UsedSlots) MEMORYLEXICON[slot].reset();
    m_UsedSlots.clear();
    if (dictionaryPath.empty()) return;

    auto* rt = engine::Runtime::TryCurrent();
    auto text = rt ? rt->Data().LoadText(dictionaryPath) : std::nullopt;
    if (!text) {
        engine::Log::Warning("FilterHelper: word list not found: " + dictionaryPath);
        return;
    }

    std::vector<std::u32string> words;
    std::string_view rest(*text);
    for (;;) {
        const size_t nl = rest.find('\n');
        // On the last line nl is npos, and substr then takes all that is left, so a list without a
        // final newline loses no word.
        std::string_view line = rest.substr(0, nl);
        while (!line.empty() && (line.front() == '\r' || line.front() == ' ')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        words.push_back(ToDBC(Decode(line).chars));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    // Sorted, a word comes before the longer words that begin with it.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());

    for (auto& word : words) {
        // Blank lines give empty words and are dropped here. The upper bound keeps the index
        // inside the table and lets the first character fit the char16_t stored in m_UsedSlots.
        if (word.empty() || word[0] >= kLexiconSlots) continue;
        auto& group = MEMORYLEXICON[word[0]];
        if (!group) {
            group = std::make_unique<WordGroup>();
            m_UsedSlots.push_back(static_cast<char16_t>(word[0]));
        }
        group->Add(word.substr(1));
    }
}

// Needs `cursor` on a character of m_Text. Separators before each tail character are skipped but
// counted in `wordlenght`, which therefore covers everything after the first character: tail "b"
// on "a--b" gives 3. An empty tail would return false, so Filter handles one-character words
// itself.
bool FilterHelper::Check(std::u32string_view blackWord) {
    const int length = static_cast<int>(m_Text.size());
    nextCursor = cursor + 1;
    wordlenght = 0;
    bool found = false;
    for (char32_t t : blackWord) {
        // A word whose start runs to the end of the text counts, once one of its tail matched.
        if (nextCursor >= length) return found;
        while (nextCursor < length && IsSeparator(m_Text[nextCursor])) {
            ++nextCursor;
            ++wordlenght;
        }
        if (nextCursor >= length) return found;
        // The tail is compared as the text stands: only a word's first character is folded.
        if (t != m_Text[nextCursor]) return false;
        found = true;
        ++wordlenght;
        ++nextCursor;
    }
    return found;
}

std::string FilterHelper::Filter(char32_t replaceChar) {
    LoadDictionary();
    if (sourctText.empty()) return {};

    const Decoded decoded = Decode(sourctText);
    m_Text = decoded.chars;
    const std::u32string folded = ToDBC(m_Text);
    const int length = static_cast<int>(m_Text.size());
    std::vector<bool> masked(m_Text.size(), false);

    cursor = 0;
    // `index` and `cursor` move together; `cursor` is the member through which Check learns the
    // start. Folding is one to one, so the same position is valid in `folded`, `m_Text` and
    // `masked`.
    for (int index = 0; index < length; ++index, ++cursor) {
        const char32_t first = folded[index];
        if (first >= kLexiconSlots || !MEMORYLEXICON[first]) continue;
        const WordGroup& group = *MEMORYLEXICON[first];
        for (size_t w = 0; w < group.Count(); ++w) {
            const std::u32string& tail = group.GetWord(w);
            bool match;
            if (tail.empty()) {
                wordlenght = 0;
                match = true;
            } else {
                match = Check(tail);
            }
            if (!match) continue;
            // The added 1 is the first character, which `wordlenght` leaves out: "a--b" at cursor
            // 0 with length 3 masks positions 0 to 3.
            const int end = std::min(cursor + wordlenght + 1, length);
            for (int k = cursor; k < end; ++k) masked[k] = true;
            // The group's remaining words are tried from the word's last character.
            cursor += wordlenght;
            index += wordlenght;
        }
    }

    std::string out;
    out.reserve(sourctText.size());
    for (size_t i = 0; i < m_Text.size(); ++i) {
        if (masked[i]) {
            // One replacement per code point, not per byte: a masked three-byte character becomes
            // a single `replaceChar`.
            Encode(replaceChar, out);
        } else {
            out.append(sourctText, decoded.offsets[i], decoded.offsets[i + 1] - decoded.offsets[i]);
        }
    }
    m_Text.clear();
    return out;
}
