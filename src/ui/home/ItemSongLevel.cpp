// A level button: choosing it, and its look from whether its chart is on storage.
#include "ui/home/ItemSongLevel.h"

#include <filesystem>

#include "core/Common.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Text.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "library/IItemView.h"

// Runs one level button: Awake finds its parts and wires the click, Refresh derives its look, and
// a click chooses the level in Home. Refresh reads m_Label, m_Data and m_DtxFile, so they must be
// set before it is called.
void ItemSongLevel::Awake() {
    const engine::GameObject& root = gameObject();
    m_Button = root.GetComponent<engine::Button>();
    m_Bg = root.Find("Bg");
    m_BgSelected = root.Find("BgSelected");
    m_BgDisabled = root.Find("BgDisabled");
    if (engine::GameObject* t = root.Find("Text")) m_Text = t->GetComponent<engine::Text>();
    if (m_Button) m_Button->onClick.AddListener([this] { OnClick(); });
}

void ItemSongLevel::OnClick() {
    // The level is chosen before the selected entry is read, so the song saved is the one selected
    // after that choice. The entry can be null when its view is gone or unbound.
    Home::ChooseSongLevel(m_Index);
    if (!Home::selectedItem) return;
    const auto entry = Home::selectedItem->Entry();
    if (entry) Common::SaveSongJson(entry->dtxFullPath);
}

void ItemSongLevel::Refresh(bool isSelected) {
    if (m_Text) m_Text->SetText(m_Label);
    bool present = false;
    if (m_Data) {
        std::error_code ec;
        // A failed file check gives false rather than throwing, and so does a button without data;
        // both end up disabled.
        present = std::filesystem::is_regular_file(Home::FullPath(*m_Data) + "/" + m_DtxFile, ec);
    }
    if (m_Button) m_Button->interactable = present;
    auto on = [](engine::GameObject* o, bool v) {
        if (o) o->SetActive(v);
    };
    // Exactly one background is on. A missing chart wins over selection, so a selected level
    // without its file still looks disabled.
    on(m_BgDisabled, !present);
    on(m_BgSelected, present && isSelected);
    on(m_Bg, present && !isSelected);
}
