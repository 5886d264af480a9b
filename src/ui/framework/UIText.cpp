// Language-bound canvas texts.
#include "ui/framework/UIText.h"

#include "core/Language.h"
#include "core/LanguageUIText.h"
#include "engine/canvas/Text.h"

namespace ui {

void BindLanguageText(engine::GameObject* object, const std::string& key) {
    if (!object) return;
    auto* text = object->GetComponent<engine::Text>();
    if (!text) return;
    // The layout's present text is handed over with the key as the fallback. The callback below
    // keeps a plain pointer to the text component, so that component must live as long as the
    // binding.
    auto& bound = object->AddComponent<LanguageUIText>(key, text->text());
    bound.onTextChanged = [text](const std::string& value) { text->SetText(value); };
}

void BindLanguageTexts(const engine::GameObject& root, std::initializer_list<LanguageLabel> labels) {
    for (const LanguageLabel& label : labels) BindLanguageText(root.Find(label.path), label.key);
}

void SetLanguageKey(engine::GameObject* object, const std::string& key) {
    if (!object) return;
    auto* bound = object->GetComponent<LanguageUIText>();
    if (!bound) {
        BindLanguageText(object, key);
        // Looked up again because binding does nothing on an object without a text; the null check
        // below then ends the call.
        bound = object->GetComponent<LanguageUIText>();
    }
    if (!bound) return;
    bound->languageTextName = key;
    bound->SetLanguageTextName();
}

// English becomes Chinese and any other language English; without a Language instance nothing
// changes.
void FlipLanguage() {
    if (auto* language = Language::Instance())
        language->SetCurrentLanguageValue(IsEnglish() ? LANGUAGE::Chinese : LANGUAGE::English);
}

bool IsEnglish() {
    const auto* language = Language::Instance();
    return language && language->currentLanguage == LANGUAGE::English;
}

}  // namespace ui
