// The overlay's panel, its keys, its guards and its fixed step.
#include "ui/play/PlayCtrlUI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/AppManager.h"
#include "core/AppTime.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/PlatformInterface.h"
#include "core/ScreenLog.h"
#include "engine/Log.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Slider.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "engine/text/TextFormat.h"
#include "engine/tween/Tween.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/UIParts.h"
#include "ui/play/PlayCtrlUIPaths.h"
#include "ui/play/PlayCtrlUITouchFlag.h"

using ui::Part;
using ui::SetActive;

namespace {

using Paths = PlayCtrlUIPaths;
using engine::KeyCodes;

// The panel slide, the arrow and the selection frame share this duration, so they finish together.
constexpr float kPanelTween_s = 0.2f;
// 45 and 61 are the ASCII codes of '-' and '='. BuildKeyActions registers each one twice, with and
// without Shift.
constexpr int kMinusKey = 45;
constexpr int kEqualsKey = 61;

// A missing component counts as inactive, so callers can pass a looked-up pointer without testing
// it first.
bool IsActive(const engine::Component* c) { return c && c->gameObject().activeSelf(); }

// Labels that the layout look-up did not find stay null and are skipped here, which lets callers
// set a whole row of texts without checks.
void SetText(engine::Text* t, const std::string& s) {
    if (t) t->SetText(s);
}

// Gives one digit after the point even for whole values: 1 becomes "1.0" and 0.75 becomes "0.8".
// snprintf is given the buffer size, so a huge value is cut short instead of running past the 32
// bytes.
std::string OneDecimal(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    return buf;
}

// Speeds move in tenths; rounding keeps 0.1-steps from drifting away from the limits.
float RoundTenth(float v) { return std::round(v * 10.0f) / 10.0f; }

// What Enter does on each entry of the panel, by the entry's index in the function group.
constexpr std::array<void (PlayCtrlUI::*)(), PlayCtrlUIPaths::FunctionGroup.size()> kEntryActions = {
    &PlayCtrlUI::OnBack,
    &PlayCtrlUI::OnGamePlayButton,
    &PlayCtrlUI::OnGameStopButton,
    nullptr,
    nullptr,
    nullptr,
    &PlayCtrlUI::OnMute,
    &PlayCtrlUI::OnSelectSection,
    &PlayCtrlUI::OnAutoPlay,
    &PlayCtrlUI::OnChangeViewMode};

}  // namespace

// Pairs each layout path with the component expected there. A path looked up in Awake under a new
// name or type has to be changed here too, or the two lists disagree.
const ui::Needs& PlayCtrlUI::LayoutNeeds() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const ui::Needs needs = [] {
        // Returns an owning string because the joined path exists nowhere else; a pointer into a
        // temporary would dangle once the list is built.
        auto under = [](const char* parent, const char* child) { return std::string(parent) + "/" + child; };
        ui::Needs n = {
            {Paths::LeftName, "Text"},
            {Paths::RightName, "Text"},
            {Paths::LeftScore, "Text"},
            {Paths::RightScore, "Text"},
            {Paths::LeftComboNum, "Text"},
            {Paths::RightComboNum, "Text"},
            {Paths::SongName, "Text"},
            {Paths::RowTemplate, "Toggle"},
            {under(Paths::RowTemplate, Paths::RowHead), "Image"},
            {under(Paths::RowTemplate, Paths::RowScore), "Text"},
            {under(Paths::RowTemplate, Paths::RowMiss), "Text"},
            {Paths::ComboNum, "Text"},
            {Paths::ComboWord, "Text"},
            {Paths::ComboWord, "Animation"},
            {Paths::ScoreNum, "Text"},
            {Paths::FeverScoreNum, "Text"},
            {Paths::PowerRoot, "RectTransform"},
            {Paths::PowerProgress, "Image"},
            {Paths::PowerLight, "Animation"},
            {under(Paths::PowerLight, Paths::PowerLightImage), "Image"},
            {Paths::DtxLabel, "Text"},
            {Paths::DebugInfo, "Text"},
            {Paths::InfoText, "Text"},
            {Paths::ShowCtrl, "Button"},
            {Paths::StaffLeft, "Button"},
            {Paths::StaffRight, "Button"},
            {under(Paths::TouchFlag, Paths::TouchTemp), "Animation"},
            {under(Paths::TouchFlag, Paths::TouchHold), "Image"},
            {Paths::RightMovePanel, "RectTransform"},
            {Paths::SelectBG, "RectTransform"},
            {Paths::Return, "Button"},
            {Paths::Play, "Button"},
            {Paths::Pause, "Button"},
            {Paths::Stop, "Button"},
            {Paths::OffsetMinus, "Button"},
            {Paths::OffsetPlus, "Button"},
            {Paths::BgmOffset, "Text"},
            {Paths::SpeedMinus, "Button"},
            {Paths::SpeedPlus, "Button"},
            {Paths::GameSpeed, "Text"},
            {Paths::ScrollMinus, "Button"},
            {Paths::ScrollPlus, "Button"},
            {Paths::ScrollSpeed, "Text"},
            {under(Paths::ChangeMode, Paths::MixChild), ""},
            {Paths::Volume, "Slider"},
            {Paths::Writing, "Button"},
            {Paths::BgAlpha, "Slider"},
        };
        // These switches show their state through child objects, which SetButtonState turns on and
        // off, so the child is listed and not just the button.
        for (const char* button : {Paths::Mute, Paths::ABChange, Paths::AutoPlay, Paths::Blind, Paths::Solo,
                                   Paths::Metronome, Paths::Pointer}) {
            n.push_back({under(button, Paths::OnChild), ""});
        }
        return n;
    }();
    return needs;
}

// The pointer is not assigned here: Awake sets it while the panel is being created and OnDestroy
// clears it. A call after the panel was destroyed therefore builds a new one.
PlayCtrlUI* PlayCtrlUI::Instance() {
    if (!m_Instance) CreatePanel<PlayCtrlUI>(kLayout);
    return m_Instance;
}

// The clock behind the auto-close and combo timers. Start times compared with it in FixedUpdate
// must come from this clock too, not from AppTime, which counts in milliseconds.
float PlayCtrlUI::EngineTime() const { return static_cast<float>(runtime().Loop().FrameTime()); }

// Attaches a parameterless member function to a button, and does nothing when the button is null.
// With timer set, TouchTimer runs before the action. Handlers that take an argument, such as the
// offset and scroll steps, can't go through here and add their own lambdas in Awake.
void PlayCtrlUI::Bind(engine::Button* button, void (PlayCtrlUI::*action)(), bool timer) {
    if (!button) return;
    button->onClick.AddListener([this, action, timer] {
        if (timer) TouchTimer();
        (this->*action)();
    });
}

// Works in a fixed order: publish the instance, look up the parts, attach the listeners, then
// build the player rows and the key table. The listeners need the pointers, so a new part must be
// looked up before the line that binds it.
void PlayCtrlUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    m_VSRoot = root.Find(Paths::VSRoot);
    m_PlayerDataRoot = root.Find(Paths::PlayerDataRoot);
    m_RightMovePanel = root.Find(Paths::RightMovePanel);
    m_RuntimeInfo = root.Find(Paths::RuntimeInfo);
    m_DtxLabel = Part<engine::Text>(root, Paths::DtxLabel);
    m_LeftName = Part<engine::Text>(root, Paths::LeftName);
    m_RightName = Part<engine::Text>(root, Paths::RightName);
    m_LeftScore = Part<engine::Text>(root, Paths::LeftScore);
    m_RightScore = Part<engine::Text>(root, Paths::RightScore);
    m_LeftComboNum = Part<engine::Text>(root, Paths::LeftComboNum);
    m_RightComboNum = Part<engine::Text>(root, Paths::RightComboNum);
    m_SongName = Part<engine::Text>(root, Paths::SongName);
    m_SelectBG = Part<engine::RectTransform>(root, Paths::SelectBG);
    // Entries go in by the order of Paths::FunctionGroup, the same order kEntryActions follows.
    // Reordering one of them without the other would make Enter run the action of a different
    // entry.
    for (const char* path : Paths::FunctionGroup) {
        if (auto* r = Part<engine::RectTransform>(root, path)) m_FunctionGroup.push_back(r);
    }
    m_DebugInfo = Part<engine::Text>(root, Paths::DebugInfo);
    m_InfoText = Part<engine::Text>(root, Paths::InfoText);
    btn_Return = Part<engine::Button>(root, Paths::Return);
    btn_Play = Part<engine::Button>(root, Paths::Play);
    btn_Pause = Part<engine::Button>(root, Paths::Pause);
    btn_Stop = Part<engine::Button>(root, Paths::Stop);
    btn_OffsetPlus = Part<engine::Button>(root, Paths::OffsetPlus);
    btn_OffsetMinus = Part<engine::Button>(root, Paths::OffsetMinus);
    txtBgmOffset = Part<engine::Text>(root, Paths::BgmOffset);
    btn_GameSpeedPlus = Part<engine::Button>(root, Paths::SpeedPlus);
    btn_GameSpeedMinus = Part<engine::Button>(root, Paths::SpeedMinus);
    txtGameSpeed = Part<engine::Text>(root, Paths::GameSpeed);
    btn_ScrollPlus = Part<engine::Button>(root, Paths::ScrollPlus);
    btn_ScrollMinus = Part<engine::Button>(root, Paths::ScrollMinus);
    txtScrollSpeed = Part<engine::Text>(root, Paths::ScrollSpeed);
    sli_Volume = Part<engine::Slider>(root, Paths::Volume);
    btn_blind = Part<engine::Button>(root, Paths::Blind);
    btn_Solo = Part<engine::Button>(root, Paths::Solo);
    btn_Mute = Part<engine::Button>(root, Paths::Mute);
    btn_Metronome = Part<engine::Button>(root, Paths::Metronome);
    btn_Pointer = Part<engine::Button>(root, Paths::Pointer);
    btn_ChangeMode = Part<engine::Button>(root, Paths::ChangeMode);
    btn_ABChange = Part<engine::Button>(root, Paths::ABChange);
    btn_AutoPlay = Part<engine::Button>(root, Paths::AutoPlay);
    btn_ShowCtrl = Part<engine::Button>(root, Paths::ShowCtrl);
    btn_Writing = Part<engine::Button>(root, Paths::Writing);
    btn_StaffLeft = Part<engine::Button>(root, Paths::StaffLeft);
    btn_StaffRight = Part<engine::Button>(root, Paths::StaffRight);
    m_PowerRoot = root.Find(Paths::PowerRoot);
    m_PowerProgress = Part<engine::Image>(root, Paths::PowerProgress);
    m_PowerLight = Part<engine::Animation>(root, Paths::PowerLight);
    m_BgAlphaSlider = Part<engine::Slider>(root, Paths::BgAlpha);
    m_ComboRoot = root.Find(Paths::ComboRoot);
    m_ComboNum = Part<engine::Text>(root, Paths::ComboNum);
    m_Combo = Part<engine::Text>(root, Paths::ComboWord);
    m_ScoreNum = Part<engine::Text>(root, Paths::ScoreNum);
    m_FeverScoreNum = Part<engine::Text>(root, Paths::FeverScoreNum);
    // The touch marker component is added from code and is not part of the layout, so
    // m_FingerTouchFlag stays null when the touch object is missing.
    if (engine::GameObject* touch = root.Find(Paths::TouchFlag)) {
        m_FingerTouchFlag = &touch->AddComponent<PlayCtrlUITouchFlag>();
    }

    Bind(btn_Return, &PlayCtrlUI::OnBack);
    Bind(btn_Play, &PlayCtrlUI::OnGamePlayButton);
    Bind(btn_Pause, &PlayCtrlUI::OnGamePauseButton);
    Bind(btn_Stop, &PlayCtrlUI::OnGameStopButton);
    // One click shifts the music by 10 ms, and the minus button does the same the other way.
    // TouchTimer is called by hand because these lambdas bypass Bind.
    if (btn_OffsetPlus) btn_OffsetPlus->onClick.AddListener([this] { TouchTimer(), OnAddBgmOffset(10); });
    if (btn_OffsetMinus) btn_OffsetMinus->onClick.AddListener([this] { TouchTimer(), OnAddBgmOffset(-10); });
    Bind(btn_GameSpeedPlus, &PlayCtrlUI::OnSpeedPlus);
    Bind(btn_GameSpeedMinus, &PlayCtrlUI::OnSpeedMinus);
    if (btn_ScrollPlus) btn_ScrollPlus->onClick.AddListener([this] { TouchTimer(), OnScrollSpeed(1); });
    if (btn_ScrollMinus) btn_ScrollMinus->onClick.AddListener([this] { TouchTimer(), OnScrollSpeed(-1); });
    // Fires when the user drags the slider. Code that only wants to display a value uses
    // SetValueWithoutNotify, so that it does not come back through this handler.
    if (sli_Volume) sli_Volume->onValueChanged.AddListener([this](float v) { VolumeChanged(v); });
    Bind(btn_blind, &PlayCtrlUI::OnBlind);
    Bind(btn_Solo, &PlayCtrlUI::OnSolo);
    Bind(btn_Mute, &PlayCtrlUI::OnMute);
    Bind(btn_Metronome, &PlayCtrlUI::OnMetronome);
    Bind(btn_Pointer, &PlayCtrlUI::OnPointer);
    Bind(btn_ABChange, &PlayCtrlUI::OnSelectSection);
    Bind(btn_AutoPlay, &PlayCtrlUI::OnAutoPlay);
    Bind(btn_ChangeMode, &PlayCtrlUI::OnChangeViewMode);
    Bind(btn_ShowCtrl, &PlayCtrlUI::OnShowCtrl);
    Bind(btn_Writing, &PlayCtrlUI::OnWriting);
    // m_Run is static, so the lambda captures nothing and reads it at click time. The buttons
    // therefore act on whichever run is current, not on the one present when the panel was built.
    if (btn_StaffLeft)
        btn_StaffLeft->onClick.AddListener([] {
            if (m_Run) m_Run->StaffPageUp();
        });
    if (btn_StaffRight)
        btn_StaffRight->onClick.AddListener([] {
            if (m_Run) m_Run->StaffPageDown();
        });
    if (m_BgAlphaSlider) m_BgAlphaSlider->onValueChanged.AddListener([this](float v) { BgAlphaChanged(v); });

    if (m_PowerRoot) {
        if (auto* r = m_PowerRoot->GetComponent<engine::RectTransform>()) {
            // Moves the lower-left corner of the power bar 90 units to the right on the devices
            // this check picks out. On the others it is set to zero, which replaces whatever the
            // layout had; the upper-right offset is kept.
            const glm::vec2 offset = PlatformInterface::IsIPhoneX() ? glm::vec2(90, 0) : glm::vec2(0, 0);
            r->SetOffsets(offset, r->offsetMax());
        }
    }
    BuildPlayerRows();
    BuildKeyActions();
}

void PlayCtrlUI::OnDestroy() {
    // Only the current instance may clear the shared pointers. If a newer panel has already
    // registered itself, this one must leave the instance and the run to it.
    if (m_Instance == this) {
        m_Instance = nullptr;
        // The run goes with the screens: held past them it would outlive what it listens to.
        if (m_Run) m_Run->SetStateListener(nullptr);
        m_Run.reset();
    }
    BaseUI::OnDestroy();
}

// --- Show, hide, visibility

void PlayCtrlUI::Show() {
    SetText(m_LeftComboNum, "0");
    SetText(m_RightComboNum, "0");
    // From here to the combo flag, everything left over from an earlier run is reset before the
    // values of the new run are read.
    if (m_FingerTouchFlag) m_FingerTouchFlag->Init();
    for (engine::Text* t : {m_ComboNum, m_Combo, m_ScoreNum, m_FeverScoreNum}) {
        if (t) {
            // A colour fade still running from the last run would go on writing the colour after
            // the next line and bring the old label back. It has to be stopped before the label is
            // made transparent.
            runtime().Tweens().KillTarget(static_cast<engine::IColorTarget*>(t),
                                          static_cast<int>(engine::TweenProperty::Color));
            t->color = {0, 0, 0, 0};
        }
    }
    // Otherwise FixedUpdate could still see a combo as shown and start a fade on labels that are
    // already hidden.
    m_IsComboShow = false;
    ShowPlayButton(false);
    if (m_Run) {
        // The overlay's own volumes start where the run's are, so the first step does not jump.
        musicVolume = std::clamp(m_Run->Volume(), 0.0f, 1.0f);
        // The effects start opposite to the run's volume: 0.7 gives 0.8, while 0.3 gives 1.2,
        // which is clamped to 1.
        effectVolume = std::clamp(1.5f - m_Run->Volume(), 0.0f, 1.0f);
        // A player of an earlier run may not exist in this one.
        m_Run->StaffChangePlayer(0);
        // Selects the first row to match the player chosen above. No notification is sent, because
        // the run has already been told.
        if (!m_PlayerDataObj.empty()) {
            if (auto* toggle = m_PlayerDataObj[0]->GetComponent<engine::Toggle>())
                toggle->SetIsOnWithoutNotify(true);
        }
        SetText(txtBgmOffset, std::to_string(m_Run->TotalOffset_ms()));
        SetText(txtGameSpeed, OneDecimal(m_Run->GameSpeed()));
        SetText(txtScrollSpeed, engine::FormatText("{0}", LocalConfig::scrollSpeed));
        // Set silently: a notification would run VolumeChanged and write the value straight back
        // to the run and to the settings. The background slider below is handled the same way.
        if (sli_Volume) sli_Volume->SetValueWithoutNotify(m_Run->Volume());
        if (m_BgAlphaSlider) m_BgAlphaSlider->SetValueWithoutNotify(static_cast<float>(LocalConfig::bgAlpha));
        SetText(m_DtxLabel, m_Run->DtxLabel());
        SetButtonState(btn_Solo, m_Run->IsSolo());
        SetButtonState(btn_Mute, m_Run->IsMute());
        SetButtonState(btn_Metronome, m_Run->IsMetronome());
        SetButtonState(btn_Pointer, m_Run->IsPointer());
        SetButtonState(btn_ABChange, m_Run->IsABLoop());
        SetButtonState(btn_AutoPlay, m_Run->IsAutoPlay());
        SetButtonState(btn_Writing, m_Run->IsWriting());
        SetViewModeButton(m_Run->ViewMode());
    }
    // OnShowCtrl flips this flag, so setting it to true first makes the call below close the
    // panel. The overlay thus starts closed whatever state it was left in.
    m_IsShow = true;
    OnShowCtrl();
    if (m_Run) {
        // The lambda captures this panel, so it must be removed before the panel goes away. Hide
        // and OnDestroy both do that.
        m_Run->SetStateListener([this](GameState s) { RefreshButtonStatus(s); });
        if (m_Run->IsPK()) {
            ShowVersusHeader();
        } else {
            if (m_PlayerDataRoot) m_PlayerDataRoot->SetActive(true);
            if (m_VSRoot) m_VSRoot->SetActive(false);
        }
    }
    // Runs after the branch above because it has the last word on the player rows: they stay
    // visible only with more than one device.
    Refresh();
    BaseUI::Show();
    if (m_Run) engine::Log::Info("In-game overlay shown for " + m_Run->SongTitle() + " " + m_Run->DtxLabel());
}

// Drops the listener so that state changes no longer reach a hidden panel. The run itself is still
// held and is released in OnDestroy.
void PlayCtrlUI::Hide() {
    BaseUI::Hide();
    if (m_Run) m_Run->SetStateListener(nullptr);
}

// Decides which parts fit the current view mode, instrument and number of devices. It only reads
// from the run, so it can be called again after one of these changes.
void PlayCtrlUI::Refresh() {
    if (!m_Run) return;
    const IPlayRun& run = *m_Run;
    const GameViewMode view = run.ViewMode();
    // The power bar needs all of these at once: game view, a 3D scene that is not a spline scene,
    // drums, one device, no versus, no touch play and a difficulty of at least 1. One failed
    // condition hides it.
    const bool power = view == GameViewMode::Game && !run.IsSplineScene() && !run.IsPK() && run.Is3D() &&
                       run.Instrument() == InstrumentType::Drum && run.DeviceNumber() == 1 &&
                       LocalConfig::gameDifficulty >= 1 && !run.IsTouch();
    if (m_PowerRoot) m_PowerRoot->SetActive(power);
    SetActive(m_BgAlphaSlider, view == GameViewMode::Game && run.IsSplineScene());
    // The shared combo display is hidden in staff view and as soon as two devices play.
    if (m_ComboRoot) m_ComboRoot->SetActive(!(view == GameViewMode::Staff || run.DeviceNumber() >= 2));
    SetActive(btn_ABChange, view == GameViewMode::Staff && !run.IsPK());
    if (m_PlayerDataRoot) m_PlayerDataRoot->SetActive(run.DeviceNumber() > 1);
}

// The run calls this through the listener set in Show. Every state other than Playing offers the
// play button, so a stopped run and a paused one look the same here.
void PlayCtrlUI::RefreshButtonStatus(GameState state) { ShowPlayButton(state != GameState::Playing); }

void PlayCtrlUI::ShowPlayButton(bool play) {
    SetActive(btn_Play, play);
    SetActive(btn_Pause, !play);
}

// Relies on child order in the layout: child 0 is the off image and child 1 the on image. Swapping
// them there would show every switch inverted.
void PlayCtrlUI::SetButtonState(engine::Button* button, bool on) {
    if (!button) return;
    engine::GameObject& o = button->gameObject();
    if (engine::GameObject* off = o.GetChild(0)) off->SetActive(!on);
    if (engine::GameObject* onImage = o.GetChild(1)) onImage->SetActive(on);
}

void PlayCtrlUI::SetViewModeButton(GameViewMode mode) {
    if (!btn_ChangeMode) return;
    // Maps the mode to a child index: staff is 0, game is 1 and mix is 2. The loop then shows that
    // child and hides the other two, so the order of the children in the layout matters.
    const size_t shown = mode == GameViewMode::Game ? 1 : mode == GameViewMode::Mix ? 2 : 0;
    engine::GameObject& o = btn_ChangeMode->gameObject();
    for (size_t i = 0; i < 3; ++i) {
        if (engine::GameObject* c = o.GetChild(i)) c->SetActive(i == shown);
    }
}

void PlayCtrlUI::SetDebugInfo(const std::string& text) { SetText(m_DebugInfo, text); }

// Moves the frame to the entry's height and size but keeps its own x. An index outside the list,
// or a missing frame, is ignored.
void PlayCtrlUI::SelectedFun(int index) {
    if (!m_SelectBG || index < 0 || index >= static_cast<int>(m_FunctionGroup.size())) return;
    engine::RectTransform* entry = m_FunctionGroup[static_cast<size_t>(index)];
    engine::Tween::Size(*m_SelectBG, entry->sizeDelta, kPanelTween_s);
    engine::Tween::AnchorPos(*m_SelectBG, {m_SelectBG->anchoredPosition.x, entry->anchoredPosition.y},
                             kPanelTween_s);
}

void PlayCtrlUI::MoveSelectedFun(int dir) {
    const int n = static_cast<int>(m_FunctionGroup.size());
    if (n == 0) return;
    m_CurrentSelectedFun += dir;
    // The selection wraps at both ends. With 10 entries, going up from 0 gives -1 and lands on 9;
    // going down from 9 gives 10 and lands on 0.
    if (m_CurrentSelectedFun < 0) m_CurrentSelectedFun = n - 1;
    if (m_CurrentSelectedFun >= n) m_CurrentSelectedFun = 0;
    SelectedFun(m_CurrentSelectedFun);
}

// Toggles the panel. The flag is flipped first, and every position and visibility below is derived
// from the new value. A caller that needs a definite result sets the flag to the opposite
// beforehand, as Show and OpenPanel do.
void PlayCtrlUI::OnShowCtrl() {
    m_IsShow = !m_IsShow;
    auto* panel = m_RightMovePanel ? m_RightMovePanel->GetComponent<engine::RectTransform>() : nullptr;
    auto* arrow = btn_ShowCtrl ? btn_ShowCtrl->gameObject().GetComponent<engine::RectTransform>() : nullptr;
    if (panel) {
        engine::Tween::AnchorPos(*panel, {m_IsShow ? kPanelOpenX : 0.0f, panel->anchoredPosition.y},
                                 kPanelTween_s);
    }
    // The runtime info and the small label take turns: the info is visible with the panel open,
    // the label with it closed.
    if (m_RuntimeInfo) m_RuntimeInfo->SetActive(m_IsShow);
    SetActive(m_DtxLabel, !m_IsShow);
    if (arrow) {
        engine::Tween::RotateLocal(arrow->transform(), {0, 0, m_IsShow ? 180.0f : 0.0f}, kPanelTween_s);
        engine::Tween::AnchorPos(*arrow, {m_IsShow ? kArrowOpenX : kArrowClosedX, arrow->anchoredPosition.y},
                                 kPanelTween_s);
    }
    engine::Log::Info(m_IsShow ? "In-game panel opened" : "In-game panel closed");
}

// Opens the panel whether or not it is open already. If it is, the tweens simply run to the place
// where it stands.
void PlayCtrlUI::OpenPanel() {
    m_IsShow = false;
    OnShowCtrl();
}

// --- Fixed step

void PlayCtrlUI::FixedUpdate() {
    if (!m_Run) return;
    // An open panel closes itself after kAutoClose_s, but never during a pause, so someone who
    // paused to change settings keeps it in view.
    if (m_IsShow && EngineTime() - m_ShowCtrlTimer > kAutoClose_s && m_Run->State() != GameState::Pause) {
        OnShowCtrl();
    }
    if (m_IsShow) UpdateInfoText();
    if (m_IsComboShow && EngineTime() - m_ComboTimer > kComboShow_s) {
        // Cleared before the fade so that the fade starts once and not again on each following
        // step.
        m_IsComboShow = false;
        FadeComboLabels();
    }
    UpdateStaffPageButtons();
    // Player rows refresh on the unscaled millisecond clock, so a slowed or stopped game time does
    // not hold them back. The next due time is counted from now, so a long gap leads to one
    // refresh and not a burst.
    const double now = AppTime::UnscaleTime_ms();
    if (m_RefreshPlayerDataTimer < now) {
        m_RefreshPlayerDataTimer = now + kPlayerRowsRefresh_ms;
        RefreshPlayerData();
    }
}

// Called only from FixedUpdate, after its check for a run. The arguments fill the translated text
// by position: auto-play, speed, MIDI offset, total offset, volume, end-game switch, frame rate.
// Changing their order here means changing every translation.
void PlayCtrlUI::UpdateInfoText() {
    const IPlayRun& run = *m_Run;
    const std::string on = Language::Get("InfoON"), off = Language::Get("InfoOFF");
    SetText(m_InfoText,
            engine::FormatText(Language::Get("InfoCtrl"), run.IsAutoPlay() ? on : off, run.GameSpeed(),
                               run.MidiInOffset_ms(), run.TotalOffset_ms(), run.Volume(),
                               run.IsEnableEndGame() ? on : off, AppManager::m_FPS));
}

void PlayCtrlUI::UpdateStaffPageButtons() {
    const IPlayRun& run = *m_Run;
    const bool staff = run.ViewMode() == GameViewMode::Staff;
    const GameState state = run.State();
    bool target;
    // The page buttons appear in staff view once the run is stopped or paused, except for a pause
    // that the run reports as a block pause.
    if (staff && (state == GameState::Stoped || (state == GameState::Pause && !run.IsBlockPause()))) {
        target = true;
    } else if (state == GameState::Playing || !staff) {
        target = false;
    } else {
        // In the remaining cases, such as a block pause in staff view, the buttons keep the state
        // they had.
        return;
    }
    if (IsActive(btn_StaffLeft) != target && IsActive(btn_StaffRight) != target) {
        SetActive(btn_StaffLeft, target);
        SetActive(btn_StaffRight, target);
    }
}

// --- Transport

void PlayCtrlUI::OnGamePlayButton() {
    // Versus plays ignore play, pause and stop, since the opponent's game could not follow.
    if (!m_Run || m_Run->IsPK()) return;
    if (!m_Run->HasABSelection()) SetButtonState(btn_ABChange, false);
    // Cleared for both states below, because OnGamePauseButton may have set it in place of a real
    // pause.
    m_Run->SetBlockPause(false);
    const GameState state = m_Run->State();
    if (state == GameState::Pause) {
        m_Run->GamePause(false);
        // The state is read again because the run may decline the request; the log reports only
        // what happened.
        if (m_Run->State() == GameState::Playing) engine::Log::Info("Play resumed");
    } else if (state == GameState::Stoped) {
        m_Run->GameStart();
        if (m_Run->State() == GameState::Playing) engine::Log::Info("Play started again");
    }
}

void PlayCtrlUI::OnGamePauseButton() {
    if (!m_Run || m_Run->IsPK()) return;
    // While the run waits for the player's input, a pause request only sets the block flag, and
    // GamePause is not called.
    if (LocalConfig::isWaitUserInput) {
        m_Run->SetBlockPause(true);
    } else {
        const bool playing = m_Run->State() == GameState::Playing;
        m_Run->GamePause(true);
        if (playing && m_Run->State() == GameState::Pause) engine::Log::Info("Play paused");
    }
}

void PlayCtrlUI::OnGameStopButton() {
    if (m_Run && !m_Run->IsPK()) m_Run->GameStop();
}

// Pauses the run and asks whether to leave. The answer arrives later through one of the two
// callbacks, when the run may have changed, so each checks the run before it acts.
void PlayCtrlUI::OnBack() {
    if (!m_Run) return;
    const std::shared_ptr<IPlayRun> run = m_Run;
    // Read before the pause below, which would overwrite it. Answering No resumes only a run that
    // was playing; one already paused or stopped stays that way.
    const GameState was = run->State();
    if (!run->IsPK()) run->GamePause(true);
    // The box's answers name this run: a later run must not be left or resumed by them.
    const std::weak_ptr<IPlayRun> weak = run;
    MessageBox::Show(
        Language::Get("ExitGameTitle"), Language::Get("ExitGameDesc"), MessageBoxType::YesOrNo,
        [this, weak] {
            const auto r = weak.lock();
            // Fails when the run is gone or another has taken its place, and the answer is then
            // dropped.
            if (!r || r != m_Run) return;
            if (r->IsPK() || r->HoldsPhotobombRoom()) r->LeaveRoom(1);
            ExitToHome();
        },
        [this, weak, was] {
            const auto r = weak.lock();
            if (!r || r != m_Run) return;
            if (was == GameState::Playing) {
                r->GamePause(false);
                ShowPlayButton(false);
            } else {
                ShowPlayButton(true);
            }
        },
        36);
}

// Needs a run; both callers have checked. The local copy keeps it alive through all three calls,
// even if m_Run is reset on the way. Hide comes before the home screen is shown.
void PlayCtrlUI::ExitToHome() {
    const std::shared_ptr<IPlayRun> run = m_Run;
    run->GameExit();
    Hide();
    run->ShowHome();
}

// Leaves without asking, then starts a random song. The local copy is needed because RandomStart
// is called on the run after it has exited.
void PlayCtrlUI::OnF12() {
    if (!m_Run) return;
    const std::shared_ptr<IPlayRun> run = m_Run;
    // A versus opponent must not be left waiting in a room nobody plays in any more.
    if (run->IsPK() || run->HoldsPhotobombRoom()) run->LeaveRoom(1);
    ExitToHome();
    run->RandomStart();
}

// --- Switches

void PlayCtrlUI::OnBgmMute() {
    if (m_Run) m_Run->SetBgmMute();
}

void PlayCtrlUI::OnMute() {
    if (!m_Run) return;
    // The switches follow one pattern: read the state from the run, invert it, hand it back and
    // update the button. Mute is also saved in the settings.
    const bool on = !m_Run->IsMute();
    m_Run->SetMute(on);
    SetButtonState(btn_Mute, on);
    LocalConfig::bMute = on;
}

void PlayCtrlUI::OnAutoPlay() {
    if (!m_Run || m_Run->IsPK()) return;
    const bool on = !m_Run->IsAutoPlay();
    m_Run->SetAutoPlay(on);
    SetButtonState(btn_AutoPlay, on);
}

void PlayCtrlUI::OnChangeViewMode() {
    if (!m_Run || m_Run->Instrument() == InstrumentType::Piano) return;
    const GameViewMode now = m_Run->ViewMode();
    // Cycles from game to mix to staff and back to game.
    const GameViewMode next = now == GameViewMode::Game  ? GameViewMode::Mix
                              : now == GameViewMode::Mix ? GameViewMode::Staff
                                                         : GameViewMode::Game;
    SetViewModeButton(next);
    m_Run->OnChangeGameViewMode(next);
}

void PlayCtrlUI::OnFlip() {
    // Flipping is limited to a drum play on one device outside versus. OnWriting applies the same
    // limits.
    if (!m_Run || m_Run->Instrument() != InstrumentType::Drum || m_Run->IsPK() || m_Run->DeviceNumber() > 1) {
        return;
    }
    m_Run->OnFlip();
}

void PlayCtrlUI::OnWriting() {
    if (!m_Run || m_Run->Instrument() != InstrumentType::Drum || m_Run->IsPK() || m_Run->DeviceNumber() > 1) {
        return;
    }
    // Auto-play goes off before recording begins, so that the recording takes the player's own
    // hits.
    m_Run->SetAutoPlay(false);
    SetButtonState(btn_AutoPlay, false);
    m_Run->OnWriting();
    // The run refuses to start recording while the view is flipped.
    SetButtonState(btn_Writing, m_Run->IsWriting());
}

void PlayCtrlUI::On3D() {
    if (m_Run && !m_Run->IsPK()) m_Run->On3D();
}

void PlayCtrlUI::OnMetronome() {
    if (!m_Run) return;
    const bool on = !m_Run->IsMetronome();
    m_Run->SetMetronome(on);
    SetButtonState(btn_Metronome, on);
}

void PlayCtrlUI::OnSolo() {
    if (!m_Run) return;
    const bool on = !m_Run->IsSolo();
    m_Run->SetSolo(on);
    SetButtonState(btn_Solo, on);
}

void PlayCtrlUI::OnPointer() {
    if (!m_Run) return;
    const bool on = !m_Run->IsPointer();
    m_Run->SetPointer(on);
    SetButtonState(btn_Pointer, on);
}

void PlayCtrlUI::OnSelectSection() {
    if (!m_Run) return;
    const bool on = !m_Run->IsABLoop();
    m_Run->SetABLoop(on);
    SetButtonState(btn_ABChange, on);
}

void PlayCtrlUI::OnBlind() {
    if (!m_Run) return;
    const bool on = !m_Run->IsBlind();
    // The three switches are remembered only when blind mode goes on. Turning it off hands the
    // same values back: with solo on, mute off and metronome on, {true, false, true} is passed
    // both times.
    if (on) SaMactive = {m_Run->IsSolo(), m_Run->IsMute(), m_Run->IsMetronome()};
    m_Run->SetBlind(on, SaMactive[0], SaMactive[1], SaMactive[2]);
    SetButtonState(btn_blind, on);
    // Read back from the run instead of assumed, because SetBlind may have changed all three.
    SetButtonState(btn_Solo, m_Run->IsSolo());
    SetButtonState(btn_Mute, m_Run->IsMute());
    SetButtonState(btn_Metronome, m_Run->IsMetronome());
    if (btn_Solo) btn_Solo->interactable = !on;
    if (btn_Mute) btn_Mute->interactable = !on;
}

// One key with two roles. While the run plays, it saves the view, goes to staff view and starts a
// section selection. While the run is paused or stopped, it restores the saved view and starts
// playing.
void PlayCtrlUI::OnOpenAB() {
    if (!m_Run || m_Run->Instrument() == InstrumentType::Piano) return;
    const GameState state = m_Run->State();
    if (state == GameState::Pause || state == GameState::Stoped) {
        SetViewModeButton(oirgGameViewMode);
        m_Run->OnChangeGameViewMode(oirgGameViewMode);
        OnGamePlayButton();
        return;
    }
    // Saved before the switch to staff view; read afterwards, it would always be Staff and the way
    // back would be lost.
    oirgGameViewMode = m_Run->ViewMode();
    if (oirgGameViewMode != GameViewMode::Staff) {
        SetViewModeButton(GameViewMode::Staff);
        m_Run->OnChangeGameViewMode(GameViewMode::Staff);
    }
    // An existing selection is switched off first so that the next call begins a new one.
    if (m_Run->HasABSelection()) m_Run->SetABLoop(false);
    m_Run->SetABLoop(true);
    SetButtonState(btn_ABChange, true);
}

// --- Tuning

void PlayCtrlUI::SetSpeed(float speed) {
    SetText(txtGameSpeed, OneDecimal(speed));
    m_Run->SetGameSpeed(speed);
    LocalConfig::speed = speed;
}

void PlayCtrlUI::OnSpeedPlus() {
    // A paused run keeps its speed, so the shown value and the setting keep it too.
    if (!m_Run || m_Run->IsPK() || m_Run->State() == GameState::Pause) return;
    // The margin absorbs float error: a speed stored a hair below the limit counts as having
    // reached it, so no further step is taken.
    if (m_Run->GameSpeed() >= kMaxSpeed - 0.001f) return;
    // Adding 0.1 to 1.2 may give 1.3000001; times ten, rounded and divided, it is 1.3 again.
    // Without this the error would grow with each press.
    SetSpeed(RoundTenth(m_Run->GameSpeed() + 0.1f));
}

void PlayCtrlUI::OnSpeedMinus() {
    if (!m_Run || m_Run->IsPK() || m_Run->State() == GameState::Pause) return;
    if (m_Run->GameSpeed() <= kMinSpeed + 0.001f) return;
    SetSpeed(RoundTenth(m_Run->GameSpeed() - 0.1f));
}

void PlayCtrlUI::OnScrollSpeed(int add) {
    if (!m_Run) return;
    // The step is a whole number but the setting is a double, so a fractional value keeps its
    // fraction until it meets a limit: 2.5 plus 1 is 3.5.
    const double speed = std::clamp(LocalConfig::scrollSpeed + add, static_cast<double>(kMinScroll),
                                    static_cast<double>(kMaxScroll));
    LocalConfig::scrollSpeed = speed;
    SetText(txtScrollSpeed, engine::FormatText("{0}", speed));
    m_Run->SetScrollSpeed(static_cast<float>(speed));
}

void PlayCtrlUI::OnAddBgmOffset(int offset) {
    if (!m_Run) return;
    m_Run->AddBgmOffset(offset);
    // Shows the total reported by the run and not the step, so the label includes whatever else
    // the run counts in.
    SetText(txtBgmOffset, std::to_string(m_Run->TotalOffset_ms()));
}

void PlayCtrlUI::VolumeChanged(float t) {
    if (!m_Run) return;
    m_Run->SetVolume(t);
    LocalConfig::volume = t;
}

// For changes that come from code. The slider moves silently and VolumeChanged is called directly,
// so the run is told once and not twice.
void PlayCtrlUI::SetVolume(float t) {
    if (sli_Volume) sli_Volume->SetValueWithoutNotify(t);
    VolumeChanged(t);
}

void PlayCtrlUI::BgAlphaChanged(float t) {
    // Saved even without a run, so that the next one starts from it.
    LocalConfig::bgAlpha = t;
    if (m_Run) m_Run->SetBackgroundAlpha(t);
}

// Changes one of the overlay's own two volumes through the reference, which is updated even when
// there is no run. The result stays within 0 to 1: 0.95 plus 0.1 gives 1. The run's general volume
// is changed by StepRunVolume instead.
void PlayCtrlUI::StepOwnVolume(float& value, float delta, bool effect) {
    value = std::clamp(value + delta, 0.0f, 1.0f);
    if (!m_Run) return;
    if (effect) {
        m_Run->SetEffectVolume(value);
    } else {
        m_Run->SetBgmVolume(value);
    }
}

// Uses the run unchecked. It is reached from the arrow keys, after OnKeyboardEventUI has made sure
// there is one.
void PlayCtrlUI::StepRunVolume(float delta) { SetVolume(std::clamp(m_Run->Volume() + delta, 0.0f, 1.0f)); }

// --- Keys

void PlayCtrlUI::BuildKeyActions() {
    // The table is filled once, in Awake. Where a key has two meanings, one entry is marked Shift
    // and the other NoShift; without the marks both would match the same press.
    ui::KeyActions& a = m_KeyActions;
    a.Keys({KeyCodes::Return, KeyCodes::JoystickButton0}, [this] { OnSelectedEntry(); });
    a.Key(KeyCodes::Escape, [this] { OnBack(); });
    // Space acts as one play and pause key, choosing by the run's state at the moment of the
    // press.
    a.Key(KeyCodes::Space, [this] {
        if (Playing()) {
            OnGamePauseButton();
        } else {
            OnGamePlayButton();
        }
    });
    a.Key(kMinusKey, [this] { StepOwnVolume(musicVolume, -0.1f, false); }).NoShift();
    a.Key(kMinusKey, [this] { StepOwnVolume(effectVolume, -0.1f, true); }).Shift();
    a.Key(kEqualsKey, [this] { StepOwnVolume(musicVolume, 0.1f, false); }).NoShift();
    a.Key(kEqualsKey, [this] { StepOwnVolume(effectVolume, 0.1f, true); }).Shift();
    a.Key(KeyCodes::Delete, [] { ScreenLog::ShowLog(); });
    // The arrows open the panel first, so that the value they change is in view.
    a.Key(KeyCodes::UpArrow, [this] { OpenPanel(), OnScrollSpeed(1); }).NoShift();
    a.Key(KeyCodes::UpArrow, [this] { OpenPanel(), OnAddBgmOffset(10); }).Shift();
    a.Key(KeyCodes::DownArrow, [this] { OpenPanel(), OnScrollSpeed(-1); }).NoShift();
    a.Key(KeyCodes::DownArrow, [this] { OpenPanel(), OnAddBgmOffset(-10); }).Shift();
    a.Key(KeyCodes::RightArrow, [this] { OpenPanel(), OnSpeedPlus(); }).Shift();
    a.Key(KeyCodes::RightArrow, [this] { StepVolumeOrPage(0.1f); }).NoShift();
    a.Key(KeyCodes::LeftArrow, [this] { OpenPanel(), OnSpeedMinus(); }).Shift();
    a.Key(KeyCodes::LeftArrow, [this] { StepVolumeOrPage(-0.1f); }).NoShift();
    a.Keys({KeyCodes::Insert, KeyCodes::Menu}, [this] { OnShowCtrl(); });
    a.Key(KeyCodes::PageUp, [this] { OnSpeedPlus(); });
    a.Key(KeyCodes::PageDown, [this] { OnSpeedMinus(); });
    a.Key(KeyCodes::F1, [this] { OnGameStopButton(); });
    // The function keys have consecutive codes, so F1 + n stands for F(n + 1): F1 + 1 is F2 and F1
    // + 11 is F12.
    a.Key(KeyCodes::F1 + 1, [this] { OnBgmMute(); });
    a.Key(KeyCodes::F1 + 2, [this] { OnMute(); });
    a.Key(KeyCodes::F1 + 3, [this] { OnAutoPlay(); });
    a.Key(KeyCodes::F1 + 4, [this] { OnChangeViewMode(); });
    a.Key(KeyCodes::F1 + 5, [this] { OnFlip(); });
    a.Key(KeyCodes::F1 + 6, [this] { OnWriting(); });
    a.Key(KeyCodes::F1 + 7, [this] { On3D(); });
    a.Key(KeyCodes::F1 + 8, [this] { OnMetronome(); });
    a.Key(KeyCodes::F1 + 9, [this] { OnOpenAB(); });
    // Uses m_Run without a test, relying on the check in OnKeyboardEventUI that precedes every key
    // action.
    a.Key(KeyCodes::F1 + 10, [] { m_Run->ShowMask(); });
    a.Key(KeyCodes::F1 + 11, [this] { OnF12(); });
}

// Without a run this is false, so callers need no test of their own.
bool PlayCtrlUI::Playing() const { return m_Run && m_Run->State() == GameState::Playing; }

void PlayCtrlUI::OnSelectedEntry() {
    // Enter acts on the entry under the selection frame, and only while the panel is open.
    if (!m_IsShow || m_CurrentSelectedFun < 0 ||
        m_CurrentSelectedFun >= static_cast<int>(kEntryActions.size()))
        return;
    // Entries with a null action have no single thing to do on Enter, and the key is ignored on
    // them.
    if (const auto action = kEntryActions[static_cast<size_t>(m_CurrentSelectedFun)]) (this->*action)();
}

void PlayCtrlUI::StepVolumeOrPage(float delta) {
    // Playing, the arrow moves the volume; stopped or paused, it turns the staff pages.
    const bool playing = Playing();
    // Opened for both uses, so the changed volume is in view; paging opens it too.
    OpenPanel();
    if (playing) {
        StepRunVolume(delta);
    } else if (delta > 0) {
        m_Run->StaffPageDown();
    } else {
        m_Run->StaffPageUp();
    }
}

// Entry point for key events. TouchTimer runs even for keys that do nothing. The check below it
// protects the whole key table, since several of the actions use the run without testing it.
void PlayCtrlUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    TouchTimer();
    // Hidden, it stays first in the stack until another screen shows; the run it left is not its to drive.
    if (!m_Run || !gameObject().activeSelf()) return;
    m_KeyActions.HandleKey(evt);
}
