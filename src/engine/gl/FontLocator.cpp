// fontconfig look-ups.
#include "engine/gl/FontLocator.h"

#include <fontconfig/fontconfig.h>

namespace engine {

std::optional<FontFile> FontLocator::Find(const std::string& pattern, char32_t mustHave) {
    // A configuration of its own for each look-up, given back at the end: fontconfig's global
    // one is never freed. Look-ups are rare (the program's fonts, once).
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!pat) {
        FcConfigDestroy(config);
        return std::nullopt;
    }
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcPatternDestroy(pat);
    if (!match) {
        FcConfigDestroy(config);
        return std::nullopt;
    }
    std::optional<FontFile> out;
    FcChar8* file = nullptr;
    FcCharSet* chars = nullptr;
    const bool has = FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && chars &&
                     FcCharSetHasChar(chars, static_cast<FcChar32>(mustHave));
    if (has && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        FontFile f;
        f.path = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) f.index = index;
        FcChar8* family = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family) {
            f.family = reinterpret_cast<const char*>(family);
        }
        out = f;
    }
    FcPatternDestroy(match);
    FcConfigDestroy(config);
    return out;
}

std::optional<FontFile> FontLocator::FindCjk() {
    // 完 is a common character every Chinese font has.
    for (const char* pattern : {"WenQuanYi Micro Hei", ":lang=zh-cn", "Noto Sans CJK SC"}) {
        if (auto f = Find(pattern, U'\u5B8C')) return f;
    }
    return std::nullopt;
}

}  // namespace engine
