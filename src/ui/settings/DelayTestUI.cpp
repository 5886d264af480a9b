// The latency tab: sliders, the click test and the measuring of hits.
#include "ui/settings/DelayTestUI.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "core/AppConst.h"
#include "core/CallBack.h"
#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Slider.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "engine/text/TextUtil.h"
#include "engine/tween/Tween.h"
#include "ui/framework/UIParts.h"
#include "ui/framework/UIText.h"
#include "ui/settings/SettingsSound.h"
#include "ui/settings/SystemSettingUI.h"

using ui::Part;

namespace {

// Every path the panel looks up in its layout.
struct Paths {
    static constexpr const char* DelaySlider = "BG/DelaySlider";
    static constexpr const char* BgmOffsetSlider = "BG/BgmOffsetSlider";
    static constexpr const char* BPM = "BG/BPM";
    static constexpr const char* MoveLine = "BG/Strip/MoveLine";
    static constexpr const char* MoveLineShadow = "BG/Strip/MoveLineShadow";
    static constexpr const char* StartTest = "BG/Btn_StartTest";
    static constexpr const char* StartTestText = "BG/Btn_StartTest/Text";
    static constexpr const char* Delay = "BG/Delay";
    static constexpr const char* CheckDelay = "BG/CheckDelay";
    static constexpr const char* UseMidiSound = "BG/UseMidiSound";
    static constexpr const char* BgmOffset = "BG/BgmOffset";
};

// The slider's right end: a delay is turned into a slider position by dividing by this, so 140 ms
// stands at 0.35.
constexpr int kMaxDelay = 400;
// Compared strictly and on the absolute value, so a hit exactly 400 ms off is already refused.
constexpr double kAcceptedLateness_ms = 400;
constexpr size_t kKeptHits = 3;
// One sweep of the line covers this width in four beats, from -200 to +200 around the strip's
// centre.
constexpr float kStripWidth = 400;

// A whole number written as the text says it, or nothing.
std::optional<int> ParseWhole(std::string_view text) {
    // from_chars accepts no leading blanks, so they have to go first.
    text = engine::TrimAscii(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "12a" stops at the a and gives nothing, as do an
    // empty text and a number too large for int.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

bool IsDrumPad(EPad pad) {
    const int p = static_cast<int>(pad);
    return p >= 0 && p <= 10;
}

// The line and its shadow stand on the strip's centre: their place on the strip is the anchored
// position, which the canvas's layout writes into the transform every frame.
void PlaceOnStrip(engine::GameObject& o, float x) {
    if (auto* r = o.GetComponent<engine::RectTransform>()) {
        r->anchoredPosition = {x, 0};
    } else {
        o.transform().SetLocalPosition({x, 0, 0});
    }
}

}  // namespace

const ui::Needs& DelayTestUI::LayoutNeeds() {
    static const ui::Needs needs = {{Paths::DelaySlider, "Slider"},
                                    {Paths::BgmOffsetSlider, "Slider"},
                                    {Paths::BPM, "Text"},
                                    {Paths::MoveLine, ""},
                                    {Paths::MoveLineShadow, "Image"},
                                    {Paths::StartTest, "Button"},
                                    {Paths::StartTestText, "Text"},
                                    {Paths::Delay, "Text"},
                                    {Paths::CheckDelay, "Text"},
                                    {Paths::UseMidiSound, "Toggle"},
                                    {Paths::BgmOffset, "Text"}};
    return needs;
}

// m_Instance is set by Awake, not here, so the returned pointer relies on Awake having run inside
// CreatePanel.
DelayTestUI* DelayTestUI::Instance() {
    if (!m_Instance) CreatePanel<DelayTestUI>(kLayout);
    return m_Instance;
}

// Gives steps of 10 ms: 0.35 becomes 14 and then 140, while 0.3125 becomes 12.5, rounds to the
// even 12 and gives 120.
int DelayTestUI::DelayOfSlider(float t) {
    // Single precision, the half to the even neighbour, as the slider's value is.
    const float n = std::nearbyint(t * 40.0f);
    return static_cast<int>(n) * 10;
}

// Cuts toward zero to steps of 10 ms: 0 gives -600, 0.5 gives 60 steps and so 0, and 1 gives +600.
int DelayTestUI::BgmOffsetOfSlider(float t) {
    const float scaled = t * 120.0f;
    // Casting an infinity or NaN to int is undefined, so those fall back to the left end.
    if (std::isinf(scaled) || std::isnan(scaled)) return -600;
    return static_cast<int>(std::trunc(scaled)) * 10 - 600;
}

// Measures against the click before the latest one first, and from 500 ms on against the latest.
// With 1 s beats and 3 clicks, a hit at 3.125 s gives 1125, is measured again as 125 and is
// accepted; one at 3.75 s ends at 750 and is refused.
DelayTestUI::Lateness DelayTestUI::LatenessOf(double elapsed, double beatTime, double beatCount) {
    Lateness out;
    out.d = static_cast<int>(std::trunc((elapsed - beatTime * (beatCount - 1)) * 1000));
    if (out.d >= 500) out.d = static_cast<int>(std::trunc((elapsed - beatTime * beatCount) * 1000));
    out.accepted = std::abs(out.d) < kAcceptedLateness_ms;
    return out;
}

void DelayTestUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    m_DeleySlider = Part<engine::Slider>(root, Paths::DelaySlider);
    m_BgmOffsetSlider = Part<engine::Slider>(root, Paths::BgmOffsetSlider);
    m_BPM = Part<engine::Text>(root, Paths::BPM);
    m_MoveLine = root.Find(Paths::MoveLine);
    m_MoveLineShadow = Part<engine::Image>(root, Paths::MoveLineShadow);
    m_StartTestBtn = root.Find(Paths::StartTest);
    m_StartTestBtnText = Part<engine::Text>(root, Paths::StartTestText);
    m_Delay = Part<engine::Text>(root, Paths::Delay);
    m_CheckDelay = Part<engine::Text>(root, Paths::CheckDelay);
    m_UseMidiSound = Part<engine::Toggle>(root, Paths::UseMidiSound);
    m_BgmOffset = Part<engine::Text>(root, Paths::BgmOffset);
    ui::SetLanguageKey(root.Find("BG/Desc"), "DelayTestDesc");
    ui::SetLanguageKey(root.Find("BG/DelayLabel"), "DelayLabel");
    ui::SetLanguageKey(root.Find("BG/BgmOffsetLabel"), "BgmOffsetLabel");
    ui::SetLanguageKey(root.Find("BG/UseMidiSound/Label"), "UseMidiSoundLabel");
    // Set before the slider listeners are attached; Show fills the label again at each opening.
    ShowDelay(LocalConfig::midiOffset);
    if (m_DeleySlider) m_DeleySlider->onValueChanged.AddListener([this](float t) { DeleyChanged(t); });
    if (m_BgmOffsetSlider)
        m_BgmOffsetSlider->onValueChanged.AddListener([this](float t) { BgmOffsetChanged(t); });
}

void DelayTestUI::Start() {
    if (auto* button = m_StartTestBtn ? m_StartTestBtn->GetComponent<engine::Button>() : nullptr)
        button->onClick.AddListener([this] { StartTest(m_StartTestBtn); });
    const std::filesystem::path folder = AppConst::defaultSoundPath();
    auto& sound = ui::SettingsSound::Current();
    m_ClickSound1 = sound.CreateSound((folder / kClick1).string());
    m_ClickSound2 = sound.CreateSound((folder / kClick2).string());
}

// The pad listener goes first, so no new hits are handed over. Hits already queued find m_Instance
// null and do nothing; the comparison keeps a different, newer panel registered.
void DelayTestUI::OnDestroy() {
    RemoveListener();
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

// The test's start, the stamps and the hit times all come from this one clock, so their
// differences are meaningful.
double DelayTestUI::FrameTime() const { return runtime().Loop().FrameTime(); }

void DelayTestUI::ShowDelay(int value) {
    if (m_Delay) m_Delay->SetText(std::to_string(value));
}

// The label is the value that StartTest and Hide read back, so whatever is written to it can end
// up in the settings.
std::optional<int> DelayTestUI::ShownDelay() const {
    if (!m_Delay) return std::nullopt;
    return ParseWhole(m_Delay->text());
}

void DelayTestUI::DeleyChanged(float t) {
    // While Show positions the slider, a change event must not write the rounded position over the
    // stored value: 145 would come back as 140.
    if (isShowing) return;
    midiDelay = DelayOfSlider(t);
    ShowDelay(midiDelay);
}

void DelayTestUI::BgmOffsetChanged(float t) {
    if (isShowing) return;
    // The music offset goes straight into the settings, whereas the latency waits in midiDelay and
    // the label until it is applied or the panel hides.
    LocalConfig::bgmOffset = BgmOffsetOfSlider(t);
    if (m_BgmOffset) m_BgmOffset->SetText(std::to_string(LocalConfig::bgmOffset));
}

// Saves no latency, because Show also calls this just to reset the button; StartTest does the
// saving itself.
void DelayTestUI::StopTest() {
    m_IsTesting = false;
    if (m_StartTestBtnText) m_StartTestBtnText->SetText(Language::Get("StartMonitor"));
}

// One button both starts and applies: a press during a test stops it and stores midiDelay, any
// other press begins a new test from the latency shown.
void DelayTestUI::StartTest(engine::GameObject* /*go*/) {
    // A label that is missing or does not read as a whole number counts as 0.
    const int d0 = ShownDelay().value_or(0);
    if (m_IsTesting) {
        StopTest();
        LocalConfig::midiOffset = midiDelay;
        return;
    }
    midiDelay = d0;
    ShowDelay(midiDelay);
    m_StartTime = FrameTime();
    // At 60 beats per minute a beat lasts 1 s, and the line moves 400 / 4 = 100 units per second.
    m_BeatTime = 60 / m_Bpm;
    m_Speed = kStripWidth / (m_BeatTime * 4);
    m_BeatCount = 0;
    // The listener reads this copy instead of the panel's count, so both must be reset together.
    m_Stamp->beatCount = 0;
    // Hits of an earlier test must not enter the new mean.
    m_DelayList.clear();
    m_IsTesting = true;
    if (m_StartTestBtnText) m_StartTestBtnText->SetText(Language::Get("Apply"));
}

void DelayTestUI::Update() {
    m_NowTime = FrameTime();
    // Stamped before the test check, so the listener has the current frame's time even when no
    // test runs.
    m_Stamp->nowTime = m_NowTime;
    if (!m_IsTesting) return;
    const double elapsed = m_NowTime - m_StartTime;
    // The first click comes one beat after the start. At most one click is played per frame, so
    // after a long frame the missed ones follow on the next frames.
    if (elapsed >= m_BeatTime * (m_BeatCount + 1)) {
        // Tested before the count goes up: counts 0, 4, 8 give the accent, which is the first
        // click of each four.
        const bool accent = std::fmod(m_BeatCount, 4) == 0;
        ui::SettingsSound::Current().PlayClickSound(accent ? m_ClickSound1 : m_ClickSound2, accent ? 1 : 2);
        m_BeatCount += 1;
        m_Stamp->beatCount = m_BeatCount;
    }
    if (m_MoveLine) {
        // The line runs behind by the current latency. At 5 s with 140 ms it stands at 100 * (1 -
        // 0.14) - 200 = -114; without latency it would be at -100.
        const double x =
            m_Speed * (std::fmod(elapsed, 4 * m_BeatTime) - midiDelay / 1000.0) - kStripWidth / 2;
        PlaceOnStrip(*m_MoveLine, static_cast<float>(x));
    }
}

// Static and limited to the atomics in the stamp, because it may run off the main thread;
// m_StartTime and the hit list are left to MeasurePadEvent.
void DelayTestUI::OnPadEvent(const std::shared_ptr<Stamp>& stamp, EInputDevice /*type*/, int /*deviceID*/,
                             STInputEvent evt) {
    if (!IsDrumPad(evt.Pad)) return;
    const double nowTime = stamp->nowTime.load();
    const double beatCount = stamp->beatCount.load();
    const EPad pad = evt.Pad;
    // The panel is looked up when the work runs: it may be gone by then.
    Loom::QueueOnMainThread([pad, nowTime, beatCount] {
        if (m_Instance) m_Instance->MeasurePadEvent(pad, nowTime, beatCount);
    });
}

// Only stores the lateness of accepted hits, dropping the oldest beyond three; OnPadEventUI turns
// the list into the proposed latency.
void DelayTestUI::MeasurePadEvent(EPad pad, double nowTime, double beatCount) {
    const Lateness late = LatenessOf(nowTime - m_StartTime, m_BeatTime, beatCount);
    if (late.accepted) {
        m_DelayList.push_back(late.d);
        if (m_DelayList.size() > kKeptHits) m_DelayList.pop_front();
    }
    // The drum sounds for refused hits too. Switching the toggle on silences it here; without a
    // toggle it plays.
    if (!m_UseMidiSound || !m_UseMidiSound->isOn()) ui::SettingsSound::Current().PlayDrumPad(pad);
}

// Shows the result of a hit. The number displayed is this hit's own lateness, taken from the last
// Update, but the proposed latency is the mean of what MeasurePadEvent has stored so far.
void DelayTestUI::OnPadEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    if (!IsDrumPad(evt.Pad)) return;
    const double now = FrameTime();
    const Lateness late = LatenessOf(m_NowTime - m_StartTime, m_BeatTime, m_BeatCount);
    if (!late.accepted) return;
    // The second click of each four falls at 2 s, when the line without latency crosses the
    // strip's centre. The shadow therefore shows how far off centre the hit was.
    if (std::fmod(m_BeatCount, 4) == 2 && m_MoveLineShadow) {
        engine::GameObject& shadow = m_MoveLineShadow->gameObject();
        m_MoveLineShadow->color = {0, 0, 0, 1};
        // Same formula as the moving line. A hit at 2.125 s lands at 12.5 with no latency set, and
        // exactly on the centre with 125 ms.
        const double x =
            m_Speed * (std::fmod(now - m_StartTime, 4 * m_BeatTime) - midiDelay / 1000.0) - kStripWidth / 2;
        PlaceOnStrip(shadow, static_cast<float>(x));
        engine::Tween::ColorTo(*m_MoveLineShadow, shadow, {0, 0, 0, 0.3f}, 1);
        // It glides to the horizontal middle of the screen (x 0 of a canvas seen by a camera
        // centred on it; the canvas's own world runs in pixels from the screen's left edge).
        if (auto* r = shadow.GetComponent<engine::RectTransform>()) {
            // The canvas position is converted into the strip's local space, since the anchored
            // position is relative to the strip; without a strip or canvas the target is 0.
            const engine::Transform* strip = shadow.parent() ? &shadow.parent()->transform() : nullptr;
            const auto* canvas = shadow.GetComponentInParent<engine::Canvas>();
            const float middle =
                strip && canvas ? strip->InverseTransformPoint(canvas->transform().position()).x : 0.0f;
            engine::Tween::AnchorPos(*r, {middle, r->anchoredPosition.y}, 1);
        }
    }
    if (m_CheckDelay) {
        m_CheckDelay->color = {1, 1, 1, 1};
        engine::Tween::ColorTo(*m_CheckDelay, m_CheckDelay->gameObject(), {1, 1, 1, 0.3f}, 1);
        // Shown as it stands: the language text is no format here.
        m_CheckDelay->SetText(Language::Get("TestValue") + "  " + std::to_string(late.d));
    }
    // Stays 0 with no stored hits, which also avoids dividing by zero. Hits of 120, 130 and 125
    // give 375 / 3 = 125; a remainder is dropped.
    int mean = 0;
    if (!m_DelayList.empty())
        mean =
            std::accumulate(m_DelayList.begin(), m_DelayList.end(), 0) / static_cast<int>(m_DelayList.size());
    // Early hits can make the mean negative, which becomes 0. The line follows the new value from
    // the next Update, but the settings are not written here.
    midiDelay = std::clamp(mean, 0, kMaxDelay);
    ShowDelay(midiDelay);
    if (m_DeleySlider) m_DeleySlider->SetValue(static_cast<float>(midiDelay) / kMaxDelay);
}

// The flag prevents a second registration. The lambda holds its own share of the stamp, so the
// stamp outlives the panel if a hit is still being handled.
void DelayTestUI::AddListener() {
    if (m_Listening) return;
    m_Listening = true;
    auto stamp = m_Stamp;
    EventCenter::AddListener(
        EventKey::PadEvent,
        CallBack<EInputDevice, int, STInputEvent>::WithToken(
            m_Stamp.get(), [stamp](EInputDevice t, int id, STInputEvent e) { OnPadEvent(stamp, t, id, e); }));
}

void DelayTestUI::RemoveListener() {
    if (!m_Listening) return;
    m_Listening = false;
    // The stamp's address is the token that identifies the registration, so the callback given
    // here can be empty.
    EventCenter::RemoveListener(EventKey::PadEvent,
                                CallBack<EInputDevice, int, STInputEvent>::WithToken(
                                    m_Stamp.get(), [](EInputDevice, int, STInputEvent) {}));
}

void DelayTestUI::Show() {
    // Asked before BaseUI::Show, while the panel's earlier state can still be seen.
    if (!gameObject().activeInHierarchy()) AddListener();
    BaseUI::Show();
    // Until this is cleared below, both slider handlers ignore changes, so filling in stored
    // values alters no setting.
    isShowing = true;
    ShowDelay(LocalConfig::midiOffset);
    if (m_DeleySlider) m_DeleySlider->SetValue(static_cast<float>(LocalConfig::midiOffset) / 10.0f / 40.0f);
    if (m_BgmOffset) m_BgmOffset->SetText(std::to_string(LocalConfig::bgmOffset));
    // The inverse of BgmOffsetOfSlider: -600 gives 0, 0 gives 60 / 120 = 0.5 and +600 gives 1.
    if (m_BgmOffsetSlider)
        m_BgmOffsetSlider->SetValue((static_cast<float>(LocalConfig::bgmOffset) / 10.0f + 60.0f) / 120.0f);
    // Fully transparent until the first accepted hit brings up the shadow and the measured value.
    if (m_MoveLineShadow) m_MoveLineShadow->color = {0, 0, 0, 0};
    if (m_CheckDelay) m_CheckDelay->color = {0, 0, 0, 0};
    StopTest();
    if (m_MoveLine) PlaceOnStrip(*m_MoveLine, 0);
    isShowing = false;
}

void DelayTestUI::Hide() {
    // Only a visible panel saves, and this must come before BaseUI::Hide. A label that does not
    // read as a number leaves the stored latency as it was.
    if (gameObject().activeInHierarchy()) {
        RemoveListener();
        if (const auto shown = ShownDelay()) LocalConfig::midiOffset = *shown;
    }
    BaseUI::Hide();
    // The button's text is not reset here; the next Show does that through StopTest.
    m_IsTesting = false;
}

void DelayTestUI::OnKeyboardEventUI(EInputDevice /*device*/, int /*deviceID*/, STInputEvent evt) {
    using engine::KeyCodes;
    if (evt.Note == KeyCodes::Escape || evt.Note == KeyCodes::F1) {
        // This panel hides first, so its latency is stored before the settings screen around it
        // closes.
        Hide();
        if (auto* host = SystemSettingUI::Instance()) host->Hide();
    } else if (evt.Note == KeyCodes::F2) {
        ui::FlipLanguage();
    }
}
