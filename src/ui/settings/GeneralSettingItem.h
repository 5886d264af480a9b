// One on/off row of the general settings tab: a button over a title, the state word and the
// "on" highlight. Its click goes to the panel with the row's object, whose name is the option key.
#pragma once

#include "engine/GameObject.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class GeneralSettingUI;

class GeneralSettingItem : public engine::Component {
public:
    // What a row looks up in its template.
    static const ui::Needs& LayoutNeeds();
    engine::Button* m_Button = nullptr;
    GeneralSettingUI* m_UI = nullptr;
    engine::Text* m_Title = nullptr;
    engine::Text* m_OnOff = nullptr;
    engine::GameObject* m_Selected = nullptr;

    // Finds the row's parts and sends its clicks to `ui`.
    void Init(GeneralSettingUI* ui);
};
