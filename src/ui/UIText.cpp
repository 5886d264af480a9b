// Language-bound canvas texts.
#include "ui/UIText.h"

#include "core/LanguageUIText.h"
#include "engine/canvas/Text.h"

namespace ui {

// Ties a canvas text to a language key: the added component starts with the text shown now, and
// its change callback writes new values back. An object without a text component is left unbound.
void BindLanguageText(engine::GameObject* object, const std::string& key) {
    if (!object) return;
    auto* text = object->GetComponent<engine::Text>();
    if (!text) return;
    auto& bound = object->AddComponent<LanguageUIText>(key, text->text());
    bound.onTextChanged = [text](const std::string& value) { text->SetText(value); };
}

}  // namespace ui
