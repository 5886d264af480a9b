// The in-game overlay over every play run: the control panel that slides in from the right (transport,
// tuning, practice switches), the staff page buttons, the status line, the keyboard shortcuts, and
// the play-time displays (combo, score, fever, power bar, versus header, player rows) and touch
// markers. It plays nothing itself: every action is a call on the run (IPlayRun) plus, where the
// action is a setting, a write of that setting. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/GameState.h"
#include "game/GameViewMode.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/KeyActions.h"
#include "ui/framework/LayoutNeeds.h"
#include "ui/play/IPlayRun.h"

namespace engine {
class Animation;
class Button;
class Image;
class RectTransform;
class Slider;
class Text;
class Toggle;
}  // namespace engine

class PlayCtrlUITouchFlag;

class PlayCtrlUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/PlayCtrlUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    static constexpr float kAutoClose_s = 8.0f;
    static constexpr float kComboShow_s = 2.0f;
    static constexpr double kPlayerRowsRefresh_ms = 500.0;
    static constexpr int kPlayerRows = 10;
    static constexpr float kPanelOpenX = -300, kArrowOpenX = -150, kArrowClosedX = -80;
    static constexpr float kMinSpeed = 0.5f, kMaxSpeed = 2.0f;
    static constexpr int kMinScroll = 1, kMaxScroll = 12;

    // Created on first use; null when the panel cannot be made.
    static PlayCtrlUI* Instance();
    // The run every action works on; set before Show.
    static inline std::shared_ptr<IPlayRun> m_Run;

    void Awake() override;
    void OnDestroy() override;
    void FixedUpdate() override;

    void Show() override;
    void Hide() override;
    void Refresh();
    void RefreshButtonStatus(GameState state);

    // Button actions (also reached by keys).
    void OnBack();
    void OnGamePlayButton();
    void OnGamePauseButton();
    void OnGameStopButton();
    void OnBgmMute();
    void OnMute();
    void OnAutoPlay();
    void OnChangeViewMode();
    void OnFlip();
    void OnWriting();
    void On3D();
    void OnMetronome();
    void OnOpenAB();
    void OnSpeedPlus();
    void OnSpeedMinus();
    void OnScrollSpeed(int add);
    void OnAddBgmOffset(int offset);
    void OnBlind();
    void OnSolo();
    void OnPointer();
    void OnSelectSection();
    void OnShowCtrl();
    void OnF12();
    void VolumeChanged(float t);
    void BgAlphaChanged(float t);
    void SetVolume(float t);
    void SetViewModeButton(GameViewMode mode);
    static void SetButtonState(engine::Button* button, bool on);
    void SetDebugInfo(const std::string& text);
    void SelectedFun(int index);
    void MoveSelectedFun(int dir);

    // Play-time displays.
    void OnSetComboNum(int combo);
    void OnSetScoreNum(int score);
    void OnSetFeverScoreNum(int feverScore, bool isFever);
    void OnSetPKScore(int score, bool left);
    void OnSetPKCombo(int combo, bool left);
    void OnSetPowerProgress(float power);
    void OnStopPowerProgressLight();
    void OnClickPowerProgressLight();
    void RefreshPlayerData();

    // Widgets, as the layout supplies them.
    PlayCtrlUITouchFlag* m_FingerTouchFlag = nullptr;
    engine::GameObject* m_VSRoot = nullptr;
    engine::GameObject* m_PlayerDataRoot = nullptr;
    engine::GameObject* m_RightMovePanel = nullptr;
    engine::GameObject* m_RuntimeInfo = nullptr;
    engine::Text* m_DtxLabel = nullptr;
    engine::Text *m_LeftName = nullptr, *m_RightName = nullptr;
    engine::Text *m_LeftScore = nullptr, *m_RightScore = nullptr;
    engine::Text *m_LeftComboNum = nullptr, *m_RightComboNum = nullptr;
    engine::Text* m_SongName = nullptr;
    engine::RectTransform* m_SelectBG = nullptr;
    std::vector<engine::RectTransform*> m_FunctionGroup;
    engine::Text* m_DebugInfo = nullptr;
    engine::Text* m_InfoText = nullptr;
    engine::Button *btn_Return = nullptr, *btn_Play = nullptr, *btn_Pause = nullptr, *btn_Stop = nullptr;
    engine::Button *btn_OffsetPlus = nullptr, *btn_OffsetMinus = nullptr;
    engine::Text* txtBgmOffset = nullptr;
    engine::Button *btn_GameSpeedPlus = nullptr, *btn_GameSpeedMinus = nullptr;
    engine::Text* txtGameSpeed = nullptr;
    engine::Button *btn_ScrollPlus = nullptr, *btn_ScrollMinus = nullptr;
    engine::Text* txtScrollSpeed = nullptr;
    engine::Slider* sli_Volume = nullptr;
    engine::Button *btn_blind = nullptr, *btn_Solo = nullptr, *btn_Mute = nullptr, *btn_Metronome = nullptr,
                   *btn_Pointer = nullptr;
    engine::Button* btn_ChangeMode = nullptr;
    engine::Button *btn_ABChange = nullptr, *btn_AutoPlay = nullptr;
    engine::Button* btn_ShowCtrl = nullptr;
    engine::Button* btn_Writing = nullptr;
    engine::Button *btn_StaffLeft = nullptr, *btn_StaffRight = nullptr;
    engine::GameObject* m_PowerRoot = nullptr;
    engine::Image* m_PowerProgress = nullptr;
    engine::Animation* m_PowerLight = nullptr;
    engine::Slider* m_BgAlphaSlider = nullptr;
    engine::GameObject* m_ComboRoot = nullptr;
    engine::Text *m_ComboNum = nullptr, *m_Combo = nullptr, *m_ScoreNum = nullptr, *m_FeverScoreNum = nullptr;

    float m_ShowCtrlTimer = 0;
    double m_RefreshPlayerDataTimer = 0;
    int m_CurrentSelectedFun = 0;
    std::array<bool, 3> SaMactive{};
    bool m_IsShow = false;
    std::vector<engine::GameObject*> m_PlayerDataObj;
    float effectVolume = 0, musicVolume = 0;
    GameViewMode oirgGameViewMode = GameViewMode::Game;
    bool m_IsComboShow = false;
    float m_ComboTimer = 0;

    // The overlay's keys.
    const ui::KeyActions& KeyTable() const { return m_KeyActions; }

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    float EngineTime() const;
    void TouchTimer() { m_ShowCtrlTimer = EngineTime(); }
    // Binds a button to an action, restarting the auto-close first when `timer` is set.
    void Bind(engine::Button* button, void (PlayCtrlUI::*action)(), bool timer = true);
    void OpenPanel();
    void ShowPlayButton(bool play);
    void SetSpeed(float speed);
    void StepOwnVolume(float& value, float delta, bool effect);
    void StepRunVolume(float delta);
    void FadeComboLabels();
    void ShowVersusHeader();
    void BuildPlayerRows();
    void UpdateStaffPageButtons();
    void UpdateInfoText();
    void ExitToHome();
    void BuildKeyActions();
    bool Playing() const;
    void OnSelectedEntry();
    void StepVolumeOrPage(float delta);

    static inline PlayCtrlUI* m_Instance = nullptr;
    ui::KeyActions m_KeyActions;
};
