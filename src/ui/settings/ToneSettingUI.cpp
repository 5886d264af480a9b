// The tone tab: toggles and the reload of the drum samples.
#include "ui/settings/ToneSettingUI.h"

#include "core/LocalConfig.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "ui/framework/UIText.h"
#include "ui/settings/SettingsSound.h"
#include "ui/settings/SystemSettingUI.h"

namespace {

// Turns the map of tone sets into a row of toggles and a chosen toggle into a reload of the drum
// samples. Awake has AudioCreator clone one toggle per entry of LocalConfig::quality, labels the
// copies and switches on the one stored in LocalConfig::toneQuality. That switch reaches
// OnToneChanged, where isOne keeps it from loading anything; later choices store their key and
// start the loading coroutine. toneToggleList and toneNameList are filled together, so an index
// means the same set in both.
struct Paths {
    static constexpr const char* Toggle = "Left/Tone/Grid/0";
    static constexpr const char* Label = "Label";
};

}  // namespace

const ui::Needs& ToneSettingUI::LayoutNeeds() {
    static const ui::Needs needs = {{Paths::Toggle, "Toggle"},
                                    {std::string(Paths::Toggle) + "/" + Paths::Label, "Text"}};
    return needs;
}

ToneSettingUI* ToneSettingUI::Instance() {
    if (!m_Instance) CreatePanel<ToneSettingUI>(kLayout);
    return m_Instance;
}

void ToneSettingUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    toneToggle = gameObject().Find(Paths::Toggle);
    if (toneToggle) toneToggle->SetActive(false);
    AudioCreator();
    // Labels go by position, not by key: with three sets and two language keys, the third toggle
    // keeps the label of the layout.
    for (size_t i = 0; i < toneToggleList.size() && i < toneLuanguageList.size(); ++i)
        ui::SetLanguageKey(toneToggleList[i]->Find(Paths::Label), toneLuanguageList[i]);
    for (size_t i = 0; i < toneNameList.size(); ++i) {
        if (toneNameList[i] != LocalConfig::toneQuality) continue;
        if (auto* t = toneToggleList[i]->GetComponent<engine::Toggle>()) t->SetIsOn(true);
        break;
    }
}

void ToneSettingUI::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

// Appends without clearing the lists, so a second call would add every toggle again.
void ToneSettingUI::AudioCreator() {
    if (!toneToggle || !LocalConfig::quality) return;
    auto& rt = runtime();
    for (const auto& [key, folder] : *LocalConfig::quality) {
        engine::GameObject& copy = rt.Instantiate(*toneToggle, toneToggle->parent());
        copy.SetName(key);
        copy.SetActive(true);
        if (auto* t = copy.GetComponent<engine::Toggle>()) {
            // The listener owns a copy of the key and so does not depend on the map entry staying
            // alive.
            const std::string tone = key;
            t->onValueChanged.AddListener([this, tone](bool ison) { OnToneChanged(tone, ison); });
        }
        toneToggleList.push_back(&copy);
        toneNameList.push_back(key);
    }
}

void ToneSettingUI::OnToneChanged(const std::string& key, bool ison) {
    // The first change is the one the set-up makes when it switches the current set on.
    if (isOne && ison && LocalConfig::quality) {
        // Looked up again at the time of the change; a key no longer in the map stores and loads
        // nothing.
        const auto found = LocalConfig::quality->find(key);
        if (found != LocalConfig::quality->end()) {
            LocalConfig::toneQuality = key;
            StartCoroutine(ui::SettingsSound::Current().LoadDefaultSoundAndroid(found->second));
        }
    }
    isOne = true;
}

void ToneSettingUI::OnKeyboardEventUI(EInputDevice /*device*/, int /*deviceID*/, STInputEvent evt) {
    using engine::KeyCodes;
    auto* host = SystemSettingUI::Instance();
    if (evt.Note == KeyCodes::Escape) {
        Hide();
        if (host) host->Hide();
    } else if (evt.Note == KeyCodes::F1) {
        if (host) host->SwitchSetPanel();
    } else if (evt.Note == KeyCodes::F2) {
        if (host) host->SwitchTimePanel();
    }
}
