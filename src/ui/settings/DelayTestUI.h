// The latency tab of the settings screen: the input latency (0 to 400 ms) and the music offset
// (-600 to +600 ms), and a click test at 60 beats per minute that measures how late pad hits
// arrive and proposes the mean of the last three. Hits are stamped when they arrive and measured
// on the main thread.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "engine/audio/Sound.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class GameObject;
class Image;
class Slider;
class Text;
class Toggle;
}  // namespace engine

class DelayTestUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/Setting/DelayTestUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    static constexpr const char* kClick1 = "Click1.ogg";
    static constexpr const char* kClick2 = "Click2.ogg";

    static DelayTestUI* Instance();

    void Show() override;
    void Hide() override;
    void Hide(engine::GameObject* /*clicked*/) { Hide(); }

    void StartTest(engine::GameObject* go = nullptr);
    void DeleyChanged(float t);
    void BgmOffsetChanged(float t);

    // The delay a slider position gives, and the music offset.
    static int DelayOfSlider(float t);
    static int BgmOffsetOfSlider(float t);
    // The lateness of a hit in ms `elapsed` seconds into the test after `beatCount` clicks, and
    // whether it is accepted.
    struct Lateness {
        int d = 0;
        bool accepted = false;
    };
    static Lateness LatenessOf(double elapsed, double beatTime, double beatCount);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    engine::Slider* m_DeleySlider = nullptr;
    engine::Slider* m_BgmOffsetSlider = nullptr;
    engine::Text* m_BPM = nullptr;
    engine::GameObject* m_MoveLine = nullptr;
    engine::Image* m_MoveLineShadow = nullptr;
    engine::GameObject* m_StartTestBtn = nullptr;
    engine::Text* m_StartTestBtnText = nullptr;
    engine::Text* m_Delay = nullptr;
    engine::Text* m_CheckDelay = nullptr;
    engine::Toggle* m_UseMidiSound = nullptr;
    engine::Text* m_BgmOffset = nullptr;
    engine::SoundPtr m_ClickSound1, m_ClickSound2;
    std::deque<int> m_DelayList;
    int midiDelay = 0;
    double m_NowTime = 0;
    bool isShowing = false;
    double m_Bpm = 60;
    double m_StartTime = 0;
    double m_BeatCount = 0;
    double m_BeatTime = 1;
    double m_Speed = 100;
    bool m_IsTesting = false;

protected:
    void OnKeyboardEventUI(EInputDevice device, int deviceID, STInputEvent evt) override;
    void OnPadEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    // What the "PadEvent" listener shares with the panel: it may run on a MIDI thread, also while
    // the panel goes away. It stamps the hit with the frame it arrived in and hands it over.
    struct Stamp {
        std::atomic<double> nowTime{0};
        std::atomic<double> beatCount{0};
    };
    static void OnPadEvent(const std::shared_ptr<Stamp>& stamp, EInputDevice type, int deviceID,
                           STInputEvent evt);
    // The main thread's part of a hit stamped at `nowTime` after `beatCount` clicks.
    void MeasurePadEvent(EPad pad, double nowTime, double beatCount);
    void AddListener();
    void RemoveListener();
    // The delay text read as a whole number, or nothing.
    std::optional<int> ShownDelay() const;
    void ShowDelay(int value);
    void StopTest();
    double FrameTime() const;

    std::shared_ptr<Stamp> m_Stamp = std::make_shared<Stamp>();
    bool m_Listening = false;

    static inline DelayTestUI* m_Instance = nullptr;
};
