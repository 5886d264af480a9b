// Finds font files through fontconfig. The program's texts are Chinese and English, so the
// default is a font that has Chinese glyphs: the family "WenQuanYi Micro Hei", else whatever
// fontconfig gives for ":lang=zh-cn" (":lang=zh" alone matches a Latin font on Debian).
#pragma once

#include <optional>
#include <string>

namespace engine {

struct FontFile {
    std::string path;
    int index = 0;  // the face inside a .ttc collection
    std::string family;
};

class FontLocator {
public:
    // The best match of a fontconfig pattern ("WenQuanYi Micro Hei", ":lang=zh-cn") that has a
    // glyph for `mustHave`; nothing when no installed font does.
    static std::optional<FontFile> Find(const std::string& pattern, char32_t mustHave = U'A');
    static std::optional<FontFile> FindCjk();
};

}  // namespace engine
