// The pad tab of the settings screen: the eleven drum pads with the key and the MIDI notes of one
// MIDI device that drive each, and each pad's sensitivity; a kit picture whose parts select rows,
// the "Pad.ini" presets, restore defaults, help, and a lamp that flashes on input. Notes are learnt
// from the kit (MIDI learn) and keys from the keyboard; every change goes straight into
// KeyConfig::keyAssign and Common::sensitivity, which the host saves on close.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class Dropdown;
class GameObject;
class Image;
class RectTransform;
class Text;
class Toggle;
class VerticalLayoutGroup;
}  // namespace engine

class PadSettingUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/Setting/PadSettingUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    // Learnt hits closer than this to the last accepted one are dropped.
    static constexpr double kLearnSpacing_ms = 100;
    // A learnt hit needs at least this velocity.
    static constexpr int kLearnVelocity = 11;

    enum class PanelEnum : int { Left = 0, Right = 1 };
    enum class SignalNumber : int { aSignal = 0, twoSignals = 1, threeSignals = 2 };

    // One pad row.
    class LeftItem {
    public:
        LeftItem(engine::GameObject& row, int index, const std::string& title);
        // Writes one cell: slot 0 the key cell, slots 1..9 the MIDI cells of their device.
        void SetText(int idx, EInputDevice Device, int ID, int code);
        void RefreshLeftItem(bool ison);
        // The cell's mark ("Choose") of a slot 0..9.
        engine::GameObject* Mark(int slot) const;
        bool Marked(int slot) const;
        void SetMark(int slot, bool on) const;
        // The text a cell shows now.
        std::string CellText(int slot) const;

        int ItemIdx = 0;
        engine::GameObject* gameobject = nullptr;
        engine::GameObject* choose = nullptr;
        engine::Text* label = nullptr;
        engine::GameObject* keyTxt = nullptr;
        engine::GameObject* MIDIIn_1 = nullptr;
        engine::GameObject* MIDIIn_2 = nullptr;
        engine::GameObject* MIDIIn_3 = nullptr;
        engine::Text* sensitivity = nullptr;
        engine::Toggle* toggle = nullptr;
        engine::Image* bgColor = nullptr;
        engine::Button* m_Add = nullptr;
        engine::Button* m_Sub = nullptr;
        std::array<engine::GameObject*, 10> setMIDIList{};
        SignalNumber signalNum = SignalNumber::aSignal;
    };

    // One part of the kit picture.
    class RightItem {
    public:
        void Init(int id) { ItemID = id; }
        void RefreshRightItem(bool ison);

        int ItemID = 0;
        engine::Toggle* toggle = nullptr;
        engine::GameObject* choose = nullptr;
    };

    // The pad of each row.
    static const std::array<EPad, 11> m_EPadList;

    static PadSettingUI* Instance();

    void Show() override;
    void Hide() override;
    void Hide(engine::GameObject* /*clicked*/) { Hide(); }

    // The learn step, on the main thread.
    void PadDetection(EInputDevice device, int deviceID, STInputEvent evt);
    void RefreshLeftItem2(int itemIdx, int deviceID);
    void LeftIsOnRefresh();
    void SetToggleIsOn(int keycode);
    void AutoScrollView(int nowItem);

    void Awake() override;
    void OnDestroy() override;

    // The sensitivity a row shows for a threshold.
    static int ShownSensitivity(int threshold) { return 10 - threshold / 5; }

    engine::Button* m_Help = nullptr;
    engine::Image* m_SignalFlag = nullptr;
    engine::Button* m_DefaultSettingButton = nullptr;
    engine::GameObject* m_RightPadRoot = nullptr;
    std::vector<engine::GameObject*> m_RightPad;
    engine::Dropdown* BrandChange = nullptr;
    engine::VerticalLayoutGroup* layoutGroup = nullptr;
    engine::RectTransform* viewRect = nullptr;
    engine::RectTransform* itemRect = nullptr;
    PanelEnum currmenu = PanelEnum::Left;
    std::vector<std::string> m_PadNameList{"左吊镲",   "开镲",     "闭镲",   "军鼓",   "底鼓",    "高音嗵鼓",
                                           "低音嗵鼓", "落地嗵鼓", "叮叮镲", "右吊镲", "踩镲踏板"};
    std::vector<std::string> m_LanguageKey{"LC", "HHO", "HH", "SD", "BD", "HT", "LT", "FT", "RD", "CY", "HP"};
    std::vector<LeftItem> m_LeftItemList;
    std::vector<RightItem> m_RightItemList;
    std::map<PanelEnum, int> m_SelectIndex{{PanelEnum::Left, 0}, {PanelEnum::Right, 0}};
    int currentMIDI = 0;
    int min = 0;
    int max = 4;
    bool isJump = false;

protected:
    void OnKeyboardEventUI(EInputDevice device, int deviceID, STInputEvent evt) override;
    void OnPadEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    // What the "MidiEvent" listener shares with the panel: it may run on a MIDI thread, also
    // while the panel goes away, so it holds this and never the panel.
    struct LearnGate {
        std::atomic<double> m_PadDetectionTimer{0};
    };
    static void OnMidiEvent(const std::shared_ptr<LearnGate>& gate, EInputDevice device, int deviceID,
                            STInputEvent evt);

    void CreatRightDrum();
    void CreateLeftDrumSetting();
    void OnRowToggle(int row, bool ison);
    void OnCellClick(int row, int slot);
    void OnBrandChange(int num);
    void OnRestoreDefaults();
    void OnHelp();
    void FlashSignal();
    void RefreshAllRows(int deviceID);
    void AddListener();
    void RemoveListener();

    std::shared_ptr<LearnGate> m_Gate = std::make_shared<LearnGate>();
    bool m_Listening = false;

    static inline PadSettingUI* m_Instance = nullptr;
};
