// The help page.
#include "ui/dialogs/HelpUI.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "ui/dialogs/LinkOpener.h"
#include "ui/dialogs/LinkSpriteText.h"
#include "ui/framework/UIParts.h"
#include "ui/framework/UIText.h"

using ui::Part;

namespace {

// Shows a help text in a scrolling panel. The static Show checks the name, picks the page for the
// interface language and loads its text before it gets or creates the panel, so a refused name or
// a missing page leaves the screen as it was. Awake finds the parts by these paths and registers
// the instance; FitContent then derives the scrolled height from the text, at Show and again in
// each Update.
struct Paths {
    static constexpr const char* Mask = "Mask";
    static constexpr const char* Title = "Panel/Title";
    static constexpr const char* Close = "Panel/Close";
    static constexpr const char* Scroll = "Panel/Scroll";
    static constexpr const char* Content = "Panel/Scroll/Viewport/Content";
    static constexpr const char* Text = "Panel/Scroll/Viewport/Content/Text";
};

// Room above and below the text inside the scrolled content.
constexpr float kContentPadding = 24;

}  // namespace

const ui::Needs& HelpUI::LayoutNeeds() {
    // The text entry asks only for a RectTransform, because Awake adds the text component itself.
    static const ui::Needs needs = {{Paths::Mask, "Button"},           {Paths::Title, "Text"},
                                    {Paths::Close, "Button"},          {Paths::Scroll, "ScrollRect"},
                                    {Paths::Content, "RectTransform"}, {Paths::Text, "RectTransform"}};
    return needs;
}

HelpUI* HelpUI::Instance() {
    // The new panel registers itself in Awake, so m_Instance is read again afterwards and is still
    // null if no panel came up.
    if (!m_Instance) CreatePanel<HelpUI>(kLayout);
    return m_Instance;
}

bool HelpUI::IsHelpName(const std::string& name) {
    // The name becomes part of a "Txt/" path, so dots and slashes are refused: "HotKey_cn" passes,
    // "a/b" does not. The empty check is needed because all_of is true for an empty range.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void HelpUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    m_Title = Part<engine::Text>(root, Paths::Title);
    m_MaskButton = Part<engine::Button>(root, Paths::Mask);
    m_CloseButton = Part<engine::Button>(root, Paths::Close);
    m_Content = Part<engine::RectTransform>(root, Paths::Content);
    // The layout holds a bare object here; its text component, colours, alignment and wrapping are
    // set up in code.
    if (engine::GameObject* body = root.Find(Paths::Text)) {
        m_Text = &body->AddComponent<LinkSpriteText>();
        m_Text->color = {0.84f, 0.88f, 0.95f, 1};
        m_Text->Settings().alignment = engine::TextAnchor::UpperLeft;
        m_Text->Settings().wrap = true;
        m_Text->SetLinkColor(kLinkColor);
        body->AddComponent<LinkOpener>();
    }
    if (m_CloseButton) m_CloseButton->onClick.AddListener([this] { Hide(); });
    m_KeyActions.Key(engine::KeyCodes::Escape, [this] { Hide(); });
}

void HelpUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    m_KeyActions.HandleKey(evt);
}

std::string HelpUI::PageInLanguage(const std::string& helpFile) {
    const auto ends = [&helpFile](std::string_view tail) {
        // Strictly longer than the ending, so a name that is just "_cn" does not count and the
        // part before the ending is never empty.
        return helpFile.size() > tail.size() &&
               helpFile.compare(helpFile.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (!ends("_cn") && !ends("_en")) return helpFile;
    // Both endings are three characters long: "HotKey_cn" in an English interface becomes
    // "HotKey_en".
    const std::string page = helpFile.substr(0, helpFile.size() - 3) + (ui::IsEnglish() ? "_en" : "_cn");
    auto* rt = engine::Runtime::TryCurrent();
    // The other page is tried by loading it; if that fails, the name asked for stays, so a page
    // written in one language still shows.
    if (page == helpFile || !rt || !rt->Data().LoadText("Txt/" + page)) return helpFile;
    return page;
}

void HelpUI::OnDestroy() {
    // Only the registered panel clears the pointer, so another one that has taken its place stays
    // reachable.
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

void HelpUI::Show(const std::string& title, const std::string& helpFile, int fontSize, float lineSpacing) {
    if (!IsHelpName(helpFile)) {
        engine::Log::Warning("help page refused, not a help name: " + helpFile);
        return;
    }
    auto* rt = engine::Runtime::TryCurrent();
    const auto text = rt ? rt->Data().LoadText("Txt/" + PageInLanguage(helpFile)) : std::nullopt;
    if (!text) return;
    HelpUI* page = Instance();
    if (!page) return;
    if (page->m_Title) page->m_Title->SetText(title);
    page->BaseUI::Show();
    // The panel is reused between calls and would otherwise open at the scroll position of the
    // previous page.
    if (page->m_Content) page->m_Content->anchoredPosition = {0, 0};
    if (page->m_Text) {
        page->m_Text->Settings().fontSize = static_cast<float>(fontSize);
        page->m_Text->Settings().lineSpacing = LineSpacingFactor(lineSpacing);
        page->m_Text->SetText(*text);
    }
    // Fitted at once so the content has its new height before the next Update.
    page->FitContent();
}

// 30 gives a factor of 1.3 and 1.1 gives 1.011; negative values count as 0, so lines never move
// closer than the normal height.
float HelpUI::LineSpacingFactor(float lineSpacing) { return 1 + std::max(0.0f, lineSpacing) / 100; }

void HelpUI::Update() { FitContent(); }

void HelpUI::FitContent() {
    if (!m_Text || !m_Content) return;
    auto* textRect = m_Text->rectTransform();
    if (!textRect) return;
    const float height = m_Text->preferredHeight();
    // This runs each frame, so the size is written only when it differs.
    if (textRect->sizeDelta.y != height) textRect->sizeDelta.y = height;
    // A text 500 high gives content 548 high, with 24 above and 24 below.
    const float contentHeight = height + 2 * kContentPadding;
    if (m_Content->sizeDelta.y != contentHeight) m_Content->sizeDelta.y = contentHeight;
}
