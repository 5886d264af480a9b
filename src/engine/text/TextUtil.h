// Small text helpers shared by every parser of settings, presets and messages: ASCII trimming and
// case, UTF-8 and UTF-16 conversions, and code pages through iconv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// Without leading and trailing ASCII white space (space, tab, CR, LF, VT, FF).
std::string_view TrimAscii(std::string_view s);
// A-Z turned to a-z; every other byte unchanged.
std::string AsciiLower(std::string_view s);
// Unicode full case folding of UTF-8 text (Latin, Greek, Cyrillic and every other cased script;
// scripts without case unchanged), so that two texts compare equal whatever their case.
std::string FoldCase(std::string_view s);

// The code point's UTF-8 bytes appended (the caller passes a valid code point).
void AppendUtf8(std::string& out, char32_t codePoint);
// UTF-8 to UTF-16 code units; each byte of a broken sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);

// Bytes of a code page ("GBK", "CP932", "UTF-16LE") to UTF-8 through iconv. A bad or cut-off unit
// of `unit` bytes becomes U+FFFD and the walk goes on after it. None when iconv has no converter.
std::optional<std::string> CodePageToUtf8(std::span<const uint8_t> in, const char* codePage, size_t unit);

}  // namespace engine
