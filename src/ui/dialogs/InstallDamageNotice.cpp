// Notice of a damaged installation.
#include "ui/dialogs/InstallDamageNotice.h"

#include "core/Language.h"
#include "engine/Runtime.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/text/TextFormat.h"

// Keeps a red banner naming the damaged data files across the top of the main canvas. Update
// compares the runtime's count with m_Shown; when they differ it builds the board if there is none
// and rewrites its text, otherwise it only keeps the board in front. NoticeText also works before
// the Language component exists.
std::string InstallDamageNotice::NoticeText(const std::string& files) {
    std::string pattern = Language::Instance() ? Language::Get("InstallDamaged") : std::string();
    // The damaged file may be the language table itself.
    if (pattern.find("{0}") == std::string::npos) pattern = "Installation damaged: {0}";
    return engine::FormatText(pattern, files);
}

void InstallDamageNotice::Update() {
    auto& rt = runtime();
    // Counted each frame, copied only when a file was added.
    if (rt.DamagedDataFileCount() == m_Shown) {
        // Above the panels and dialogs made after it.
        if (m_Board && m_Board->parent() &&
            m_Board->GetSiblingIndex() + 1 != static_cast<int>(m_Board->parent()->childCount()))
            m_Board->SetAsLastSibling();
        return;
    }
    engine::GameObject* canvas = rt.FindWithTag("MainCanvas");
    // m_Shown is still unchanged here, so the next frame tries again until a canvas exists.
    if (!canvas) return;
    if (!m_Board) {
        m_Board = &rt.CreateObject("InstallDamageNotice", canvas);
        auto& rect = m_Board->AddComponent<engine::RectTransform>();
        // Both anchors lie on the top edge and span its width, so a sizeDelta of 0 means as wide
        // as the canvas; with the pivot at the top, the 160 of height hang down from that edge.
        rect.anchorMin = {0, 1};
        rect.anchorMax = {1, 1};
        rect.pivot = {0.5f, 1};
        rect.sizeDelta = {0, 160};
        auto& backdrop = m_Board->AddComponent<engine::Image>();
        backdrop.color = {0.45f, 0.05f, 0.05f, 0.92f};
        backdrop.raycastTarget = false;  // the screens below stay usable
        auto& label = rt.CreateObject("Text", m_Board);
        label.AddComponent<engine::RectTransform>().StretchToParent();
        m_Text = &label.AddComponent<engine::Text>();
        m_Text->Settings().fontSize = 30;
        m_Text->Settings().alignment = engine::TextAnchor::MiddleCenter;
        m_Text->color = {1, 1, 1, 1};
        m_Text->raycastTarget = false;
    }
    const auto files = rt.DamagedDataFiles();
    std::string names;
    // The space goes in front of every name but the first, so two files read "a.ini b.ini".
    for (const auto& file : files) names += (names.empty() ? "" : " ") + file;
    m_Text->SetText(NoticeText(names));
    m_Board->SetAsLastSibling();
    // Taken from the list just shown and not from a fresh count, so a file added in between still
    // makes the counts differ in the next frame.
    m_Shown = files.size();
}
