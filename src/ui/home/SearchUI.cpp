// The search dialog's keys and buttons.
#include "ui/home/SearchUI.h"

#include "engine/Log.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/InputField.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "engine/text/TextUtil.h"
#include "library/Home.h"
#include "ui/framework/UIParts.h"
#include "ui/framework/UIText.h"

using ui::Part;

namespace {

// Every path the dialog looks up in its layout.
struct Paths {
    // Collects a search text and two options and hands them to Home. Instance creates the panel on
    // first use, and Awake registers it and wires its buttons. The search button and the Return
    // key share Search, which closes the dialog whether or not a search was started; Escape and
    // the close button leave without searching.
    static constexpr const char* Search = "Panel/Search";
    static constexpr const char* Close = "Panel/Close";
    static constexpr const char* Toggle1 = "Panel/IncludeLocal";
    static constexpr const char* Toggle2 = "Panel/DeepSearch";
    static constexpr const char* Input = "Panel/Input";
};

}  // namespace

const ui::Needs& SearchUI::LayoutNeeds() {
    static const ui::Needs needs = {{Paths::Input, "InputField"},
                                    {Paths::Toggle1, "Toggle"},
                                    {Paths::Toggle2, "Toggle"},
                                    {Paths::Search, "Button"},
                                    {Paths::Close, "Button"}};
    return needs;
}

SearchUI* SearchUI::Instance() {
    // The pointer is set by Awake during creation, not here, so the result is null if no panel
    // came up.
    if (!m_Instance) CreatePanel<SearchUI>(kLayout);
    return m_Instance;
}

void SearchUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    const engine::GameObject& root = gameObject();
    ui::BindLanguageTexts(root, {{"Panel/Title", "SearchTitle"},
                                 {"Panel/IncludeLocal/Label", "SearchIncludeLocal"},
                                 {"Panel/DeepSearch/Label", "SearchDeep"},
                                 {"Panel/Search/Label", "SearchButton"},
                                 {"Panel/Close/Label", "SearchClose"}});
    btnSearch = Part<engine::Button>(root, Paths::Search);
    btnClose = Part<engine::Button>(root, Paths::Close);
    toggle1 = Part<engine::Toggle>(root, Paths::Toggle1);
    toggle2 = Part<engine::Toggle>(root, Paths::Toggle2);
    m_InputSongName = Part<engine::InputField>(root, Paths::Input);
    if (btnClose) btnClose->onClick.AddListener([this] { Hide(); });
    if (btnSearch) btnSearch->onClick.AddListener([this] { Search(); });
}

void SearchUI::OnDestroy() {
    // A panel that is no longer the registered one must not clear the pointer of its successor.
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

void SearchUI::Show() {
    BaseUI::Show();
    // The field takes the focus at once, so the player can type without clicking it first.
    if (m_InputSongName) m_InputSongName->ActivateInputField();
    engine::Log::Info("Search dialog shown");
}

// Folding the case here means Home receives a keyword in one form, however it was typed.
std::string SearchUI::Keyword(const std::string& input) { return engine::FoldCase(input); }

void SearchUI::Search() {
    const std::string text = m_InputSongName ? m_InputSongName->text() : std::string();
    // Trimming just decides whether there is anything to search for. The keyword itself is passed
    // untrimmed, so " abc" keeps its leading space, while a text of blanks starts no search.
    if (!engine::TrimAscii(text).empty()) {
        // A toggle missing from the layout counts as off.
        Home::OnSearch(Keyword(text), toggle1 && toggle1->isOn(), toggle2 && toggle2->isOn());
    }
    if (m_InputSongName) m_InputSongName->DeactivateInputField();
    Hide();
}

void SearchUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    if (evt.Note == engine::KeyCodes::Return) {
        Search();
    } else if (evt.Note == engine::KeyCodes::Escape) {
        // The field gives up the focus before the panel hides, as it does in Search.
        if (m_InputSongName) m_InputSongName->DeactivateInputField();
        Hide();
    }
}
