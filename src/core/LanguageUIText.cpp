// A text bound to a language key.
#include "core/LanguageUIText.h"

#include "core/Language.h"

// Keeps a text registered from waking to destruction, so that a language switch can refresh it and
// pass the result to its listener.
LanguageUIText::~LanguageUIText() { Language::Unregister(this); }

void LanguageUIText::Awake() { Language::Register(this); }

void LanguageUIText::SetLanguageTextName() {
    auto* language = Language::Instance();
    if (!language) return;
    // A composed text is shown as returned, even when empty.
    if (compose) {
        text = compose();
        if (onTextChanged) onTextChanged(text);
        return;
    }
    const std::string value = language->GetLanguageText(languageTextName, gameObject().name());
    if (value.empty()) return;
    text = Language::ExpandLineBreaks(value);
    if (onTextChanged) onTextChanged(text);
}
