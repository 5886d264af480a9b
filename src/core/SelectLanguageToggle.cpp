// The language toggles.
#include "core/SelectLanguageToggle.h"

#include <string>

#include "engine/Log.h"

void SelectLanguageToggle::OnChineseToggle(bool isOn) { OnToggle(Chinese_Toggle, isOn, LANGUAGE::Chinese); }

void SelectLanguageToggle::OnEnglishToggle(bool isOn) { OnToggle(English_Toggle, isOn, LANGUAGE::English); }

void SelectLanguageToggle::OnToggle(std::optional<bool>& toggle, bool isOn, LANGUAGE language) {
    // No toggle, nothing to listen to; like a toggle's change event, an unchanged state is silent.
    if (!toggle || *toggle == isOn) return;
    toggle = isOn;
    if (isOn) SetLanguage(language);
}

void SelectLanguageToggle::SetLanguage(LANGUAGE language) {
    engine::Log::Info(std::string("SetLanguage :") + LanguageName(language));
    if (auto* l = Language::Instance()) l->SetCurrentLanguageValue(language);
}
