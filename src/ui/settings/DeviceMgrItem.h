// One row of the device manager: a found or connected device with its name, address and state,
// and for a Bluetooth kit a connect or disconnect button. The address identifies the row.
#pragma once

#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/GameObject.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class Graphic;
class Image;
class Text;
}  // namespace engine

class DeviceMgrUI;

class DeviceMgrItem : public engine::Component {
public:
    // What a row looks up in its template.
    static const ui::Needs& LayoutNeeds();
    // Device names and addresses come from radios and ports: shown as plain text, cut to this.
    static constexpr size_t kMaxShownLength = 64;

    // Finds the row's parts and collects every image and text for the fade.
    void Init(DeviceMgrUI* ui);
    // Background and button by whether the device was seen lately; title and caption by state.
    void Reflash();
    // Every image and text at alpha 0 at once, then to `value` in 0.5 s.
    void Fade(float value);

    DeviceMgrUI* m_DeviceMgrUI = nullptr;
    engine::Button* m_Button = nullptr;
    engine::Text* m_ButtonText = nullptr;
    engine::Image* m_BG = nullptr;
    engine::Color m_NormalColor{0.16f, 0.23f, 0.37f, 0.95f};
    engine::Color m_DisableColor{0.22f, 0.22f, 0.25f, 0.6f};
    std::string m_MidiDeviceName;
    std::string m_MidiDeviceAddress;
    double m_ScanTimer = 0;
    bool m_IsAutoConnect = true;
    bool m_IsConnected = false;
    bool m_IsDiscoved = true;
    // A desktop port that could not be opened.
    bool m_IsFailed = false;
    std::vector<engine::Image*> m_ImgList;
    std::vector<engine::Text*> m_TextList;

    // Outside text as a row shows it: control characters dropped, cut to kMaxShownLength bytes
    // on a character boundary.
    static std::string PlainText(const std::string& text);
};
