// Binds one text of a layout to a language key; the text follows the current language. There is
// no canvas here: `text` is what the widget shows, and `onTextChanged` lets a UI layer draw it.
#pragma once

#include <functional>
#include <string>

#include "engine/GameObject.h"

class LanguageUIText : public engine::Component {
public:
    LanguageUIText() = default;
    explicit LanguageUIText(std::string key, std::string layoutText = {})
        : languageTextName(std::move(key)), text(std::move(layoutText)) {}
    ~LanguageUIText() override;

    // Shows the key's text in the current language, looked up with the object's name; a key
    // without text leaves what is shown.
    void SetLanguageTextName();

    void Awake() override;
    void Start() override { SetLanguageTextName(); }

    std::string languageTextName;
    std::string text;
    std::function<void(const std::string&)> onTextChanged;
    // Set: the text is made by this (from several keys) instead of from languageTextName.
    std::function<std::string()> compose;
};
