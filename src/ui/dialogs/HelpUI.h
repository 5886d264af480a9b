// A scrolling page that shows a help text ("Txt/" + its name) under a title, with working links;
// other screens open it with HelpUI::Show, Escape closes it. A help name is letters, digits and "_"
// only; a page written in both languages ("HotKey_cn", "HotKey_en") shows in the interface's.
#pragma once

#include <string>

#include "ui/framework/BaseUI.h"
#include "ui/framework/KeyActions.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class RectTransform;
class Text;
}  // namespace engine

class LinkSpriteText;

class HelpUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/HelpUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    // Links on the page's dark panel: a light blue that reads well there.
    static constexpr const char* kLinkColor = "#5CC8FF";

    static HelpUI* Instance();
    // Does nothing at all when there is no such help text. The page's line spacing is the extra
    // room between lines in hundredths of a line: 30 opens the lines up, 1.1 keeps them close.
    static void Show(const std::string& title, const std::string& helpFile, int fontSize = 30,
                     float lineSpacing = 1.1f);
    void Show() override { BaseUI::Show(); }

    // The text's line-height factor for a line spacing in the page's unit.
    static float LineSpacingFactor(float lineSpacing);
    // Letters, digits and "_": the names a help text may have.
    static bool IsHelpName(const std::string& name);
    // The name of the page to load for a help name: the "_cn" or "_en" page of the interface
    // language when the name has one of these endings and that page exists, else the name itself.
    static std::string PageInLanguage(const std::string& helpFile);

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    engine::RectTransform* m_Content = nullptr;
    LinkSpriteText* m_Text = nullptr;
    engine::Text* m_Title = nullptr;
    engine::Button* m_MaskButton = nullptr;
    engine::Button* m_CloseButton = nullptr;

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    // The content as tall as the text, so that the page scrolls over all of it.
    void FitContent();

    static inline HelpUI* m_Instance = nullptr;
    ui::KeyActions m_KeyActions;
};
