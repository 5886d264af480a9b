// Small helpers for the canvas texts of the screens.
#pragma once

#include <initializer_list>
#include <string>

namespace engine {
class GameObject;
}

namespace ui {

// The object's text shows the language key's text and follows language changes; the layout's
// own text stays while the key has none. Nothing happens for a null object or one without a text.
void BindLanguageText(engine::GameObject* object, const std::string& key);
// BindLanguageText for each child path of `root` with its key; missing children are skipped.
struct LanguageLabel {
    const char* path;
    const char* key;
};
void BindLanguageTexts(const engine::GameObject& root, std::initializer_list<LanguageLabel> labels);
// The object's text follows another key from now on and shows that key's text at once (binding
// it first when it has no key yet).
void SetLanguageKey(engine::GameObject* object, const std::string& key);

// Chinese becomes English and anything else Chinese (stored as the preference "IsChinese").
void FlipLanguage();
// Whether the interface shows English now.
bool IsEnglish();

}  // namespace ui
