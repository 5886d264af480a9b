// Measured line breaking.
#include "ui/dialogs/CustomTextWrapper.h"

#include <algorithm>

#include "engine/Runtime.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/text/TextLayout.h"
#include "engine/text/TextUtil.h"

namespace {

// Wraps text by measuring laid-out widths: UTF-8 is decoded to code points, pieces are added to
// the current line until it would grow too wide, and the result is encoded again. SetText stores
// the screen scale in radio before wrapping, because Measure scales the font size by it just as
// the limit is scaled. Without a text component from Awake, SetText does nothing.
std::u32string Decode(const std::string& s) {
    std::vector<std::pair<char32_t, size_t>> decoded;
    engine::TextLayout::DecodeUtf8(s, decoded);
    std::u32string out;
    out.reserve(decoded.size());
    for (const auto& [c, at] : decoded) out.push_back(c);
    return out;
}

std::string Encode(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) engine::AppendUtf8(out, c);
    return out;
}

}  // namespace

void CustomTextWrapper::Awake() { textComponent = gameObject().GetComponent<engine::Text>(); }

std::string CustomTextWrapper::Text() const { return textComponent ? textComponent->text() : std::string(); }

void CustomTextWrapper::SetText(const std::string& value) {
    if (!textComponent) return;
    const auto& rt = runtime();
    const float w = static_cast<float>(rt.ScreenWidth()) / 1920.0f;
    const float h = static_cast<float>(rt.ScreenHeight()) / 1080.0f;
    // The smaller ratio wins: a 1280 by 1080 screen gives 0.667 and 1, so radio is 0.667 and an
    // element 600 wide gets a limit of about 400 pixels.
    radio = w < h ? w : h;
    const auto* rect = textComponent->rectTransform();
    maxWidth = (rect ? rect->rect().width : 0) * radio;
    textComponent->SetText(WrapText(value, maxWidth));
}

bool CustomTextWrapper::IsEnglishCharacter(char32_t c) {
    // Digits, spaces and apostrophes are not included, so "don't" is three pieces and may break at
    // the apostrophe.
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'\u300A' || c == U'\u300B';
}

// The character at the index is taken untested, so the index must lie inside the input. For "ab c"
// from 0 it returns "ab" and leaves the index at 1; the loop in WrapText then steps on to the
// space.
std::u32string CustomTextWrapper::GetNextWord(const std::u32string& input, size_t& index) {
    const size_t start = index;
    while (index + 1 < input.size() && IsEnglishCharacter(input[index + 1])) ++index;
    return input.substr(start, index - start + 1);
}

float CustomTextWrapper::Measure(const std::u32string& candidate) const {
    engine::TextSettings settings;
    if (textComponent) settings = textComponent->settings();
    // Measured at the size it is drawn in pixels, as the limit is.
    settings.fontSize *= radio;
    // With the element's own wrapping on, the measured width might not be that of one unbroken
    // line.
    settings.wrap = false;
    engine::TextLayout layout;
    layout.Build(Encode(candidate), settings, 0, 0, runtime().TextMeasurer());
    return layout.PreferredWidth();
}

std::string CustomTextWrapper::WrapText(const std::string& input, float limit) const {
    const std::u32string text = Decode(input);
    std::u32string result, line;
    for (size_t i = 0; i < text.size(); ++i) {
        const std::u32string piece = IsEnglishCharacter(text[i]) ? GetNextWord(text, i) : text.substr(i, 1);
        std::u32string candidate = line + piece;
        // If each character were 1 wide and the limit 10, "hello world" would measure 11, so
        // "hello " is closed with its trailing space and "world" starts the next line.
        if (Measure(candidate) > limit) {
            // An empty line is not closed, so a text that begins with an overlong piece gets no
            // blank first line.
            if (!line.empty()) {
                result += line;
                result += U'\n';
            }
            // A piece wider than the limit stands alone on its line.
            candidate = piece;
        }
        line = std::move(candidate);
    }
    return Encode(line.empty() ? result : result + line);
}
