// A row of the device manager.
#include "ui/settings/DeviceMgrItem.h"

#include "core/Language.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Text.h"
#include "engine/tween/Tween.h"

namespace {

// Relative to the row's own object, not to the device manager's panel.
struct Paths {
    static constexpr const char* Title = "Title";
    static constexpr const char* Button = "Button";
    static constexpr const char* ButtonText = "Button/Text";
};

constexpr float kColorSeconds = 1.0f;
constexpr float kFadeSeconds = 0.5f;

}  // namespace

const ui::Needs& DeviceMgrItem::LayoutNeeds() {
    static const ui::Needs needs = {{"", "Image"}, {Paths::Button, "Button"}, {Paths::ButtonText, "Text"}};
    return needs;
}

// Makes a device name fit for one line of the title: control characters are dropped and the length
// is limited in bytes, not characters.
std::string DeviceMgrItem::PlainText(const std::string& text) {
    std::string out;
    // Unsigned, so that bytes from 0x80 up, which make up UTF-8 characters, are not taken for
    // values below 0x20.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) continue;
        out.push_back(static_cast<char>(c));
    }
    if (out.size() <= kMaxShownLength) return out;
    // If the limit falls on the third byte of a character, the loop steps back two bytes to its
    // first one, and the whole character is cut off rather than split.
    size_t cut = kMaxShownLength;
    // Back to the start of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    return out;
}

// Has to run before Reflash and Fade, which use the parts gathered here.
void DeviceMgrItem::Init(DeviceMgrUI* ui) {
    m_DeviceMgrUI = ui;
    auto& row = gameObject();
    m_BG = row.GetComponent<engine::Image>();
    if (engine::GameObject* b = row.Find(Paths::Button)) m_Button = b->GetComponent<engine::Button>();
    if (engine::GameObject* t = row.Find(Paths::ButtonText)) m_ButtonText = t->GetComponent<engine::Text>();
    // Emptied first, so a repeated Init does not list the same graphics twice.
    m_ImgList.clear();
    m_TextList.clear();
    row.GetComponentsInChildren(m_ImgList, true);
    row.GetComponentsInChildren(m_TextList, true);
}

// Brings the row in line with its flags; call it after changing them.
void DeviceMgrItem::Reflash() {
    auto& row = gameObject();
    if (m_BG)
        engine::Tween::ColorTo(*m_BG, row, m_IsDiscoved ? m_NormalColor : m_DisableColor, kColorSeconds);
    // A device that is not discovered cannot be pressed, whatever its connection state.
    if (m_Button) m_Button->interactable = m_IsDiscoved;
    std::string state;
    // Connected wins over failed, so an old failure does not show on a working device.
    if (m_IsConnected) {
        state = Language::Get("ButtonConnected");
    } else if (m_IsFailed) {
        state = Language::Get("DeviceFailed");
    } else {
        state = Language::Get("ButtonDisconnected");
    }
    if (engine::GameObject* t = row.Find(Paths::Title)) {
        if (auto* title = t->GetComponent<engine::Text>())
            title->SetText(PlainText(m_MidiDeviceName) + " (" + state + ")");
    }
    // The title names the state and the button the opposite action: a connected row offers to
    // disconnect.
    if (m_ButtonText)
        m_ButtonText->SetText(Language::Get(m_IsConnected ? "ButtonDisconnect" : "ButtonConnect"));
}

// Each image and text jumps to transparent and then rises to the given alpha within half a second,
// keeping its colour.
void DeviceMgrItem::Fade(float value) {
    auto& row = gameObject();
    auto fade = [&](engine::Graphic& g) {
        engine::Color c = g.color;
        c.a = 0;
        g.color = c;
        engine::Tween::Alpha(g, row, value, kFadeSeconds);
    };
    // Covers what Init collected; graphics added to the row later are left out until Init runs
    // again.
    for (engine::Image* image : m_ImgList) fade(*image);
    for (engine::Text* text : m_TextList) fade(*text);
}
