// A row of the general settings tab.
#include "ui/settings/GeneralSettingItem.h"

#include "engine/canvas/Button.h"
#include "engine/canvas/Text.h"
#include "ui/settings/GeneralSettingUI.h"

namespace {

// Ties a cloned template row to its panel: Init finds the parts under the row's object and hands
// each click on, leaving the change of the option and the redraw to the panel.
struct Paths {
    static constexpr const char* Title = "Title";
    static constexpr const char* OnOff = "OnOff";
    static constexpr const char* Selected = "Selected";
};

engine::Text* TextAt(engine::GameObject& root, const char* path) {
    engine::GameObject* o = root.Find(path);
    return o ? o->GetComponent<engine::Text>() : nullptr;
}

}  // namespace

const ui::Needs& GeneralSettingItem::LayoutNeeds() {
    // The empty path is the row's own object, where Init takes the button.
    static const ui::Needs needs = {
        {"", "Button"}, {Paths::Title, "Text"}, {Paths::OnOff, "Text"}, {Paths::Selected, ""}};
    return needs;
}

// Call once per row: a second call would add another listener, and one click would flip the option
// twice.
void GeneralSettingItem::Init(GeneralSettingUI* ui) {
    m_UI = ui;
    auto& row = gameObject();
    m_Button = row.GetComponent<engine::Button>();
    m_Title = TextAt(row, Paths::Title);
    m_OnOff = TextAt(row, Paths::OnOff);
    m_Selected = row.Find(Paths::Selected);
    if (m_Button) {
        m_Button->onClick.AddListener([this] {
            if (m_UI) m_UI->OnSelectItem(&gameObject());
        });
    }
}
