// Breaks a text into lines by measured width, keeping runs of Latin letters (and the book-title
// brackets 《 》) whole and breaking anywhere else. The limit follows the screen's scale, so a text
// wraps at the same characters on every screen size.
#pragma once

#include <string>

#include "engine/GameObject.h"

namespace engine {
class Text;
}

class CustomTextWrapper : public engine::Component {
public:
    void Awake() override;

    // Setting wraps the value to the text element's width; reading gives what the element shows.
    std::string Text() const;
    void SetText(const std::string& value);

    // `input` with line feeds where a line would grow past maxWidth (in screen pixels).
    std::string WrapText(const std::string& input, float maxWidth) const;
    static bool IsEnglishCharacter(char32_t c);
    // The run of English characters from `index` on; `index` ends on its last character.
    static std::u32string GetNextWord(const std::u32string& input, size_t& index);

    engine::Text* textComponent = nullptr;
    float maxWidth = 0;
    float radio = 1;

private:
    // The candidate's width in screen pixels at the element's settings.
    float Measure(const std::u32string& candidate) const;
};
