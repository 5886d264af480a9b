// The pair of toggles that switch the interface language. Either toggle may be absent; the UI
// layer reports a toggle's new state through OnChineseToggle / OnEnglishToggle.
#pragma once

#include <optional>

#include "core/Language.h"
#include "engine/GameObject.h"

class SelectLanguageToggle : public engine::Component {
public:
    // The toggles' states; nullopt for a toggle the layout does not have.
    std::optional<bool> Chinese_Toggle;
    std::optional<bool> English_Toggle;

    // A toggle changed; turning one on switches to its language, turning it off does nothing.
    void OnChineseToggle(bool isOn);
    void OnEnglishToggle(bool isOn);

    void SetLanguage(LANGUAGE language);

private:
    void OnToggle(std::optional<bool>& toggle, bool isOn, LANGUAGE language);
};
