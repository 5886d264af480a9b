// One play of one song: the run's own copy of the options, the chart, the two play logics, the
// players' statistics, the run clock and the run state, the in-game controls, and the start
// sequence that builds the current run and its scene.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "charts/ELane.h"
#include "charts/InstrumentType.h"
#include "core/EInputDevice.h"
#include "core/STInputEvent.h"
#include "engine/Task.h"
#include "game/BaseGameLogic.h"
#include "game/GameRunConfig.h"
#include "game/GameState.h"
#include "game/GameViewMode.h"
#include "game/Judge.h"
#include "game/LogicType.h"
#include "game/PlayerData.h"
#include "library/Folder.h"
#include "library/SongFile.h"
#include "sound/IMusicClock.h"

namespace Kessaro {
class CChip;
}
class BaseScene;
class IStaffLogic;

class GameRun : public std::enable_shared_from_this<GameRun> {
public:
    // Scroll distance per ms at scroll-speed step 1.
    static constexpr float SCROLL_FACTOR = 0.0016453124f;
    // The lead-in tempo of a chart whose tempo is 0 or not a number (the tempo its chips were
    // timed at).
    static constexpr double kLeadInFallbackBPM = 120.0;
    // The total music offset the controls allow, either way.
    static constexpr int kMaxTotalOffset_ms = 500;

    static const std::vector<ELane> lane8;
    static const std::vector<ELane> lane5;
    static const std::vector<ELane> lane3;
    static const std::vector<ELane> lane2;
    static const std::array<float, 9> lane8W;  // by ELane; BD is wider

    // The current run and its scene: set by the start sequence, kept after the run is left, until
    // the next start replaces them. Main thread.
    static inline std::shared_ptr<GameRun> m_Run;
    static inline BaseScene* m_GameScene = nullptr;
    // The player whose hits are shown and heard; a run resets it to 0 when it names none of its players.
    static inline std::atomic<int> m_CurrentDeviceID{0};

    // Copies the options; both logic slots get bare logics.
    explicit GameRun(const GameRunConfig& config);
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // --- Life cycle, clock and state (main thread)

    // Reads the chart and prepares the run.
    void Init();
    // Puts a logic into its slot (null puts a bare one back).
    void AddLogic(LogicType type, std::shared_ptr<BaseGameLogic> logic);
    // The logic of a slot; never null.
    BaseGameLogic& Logic(LogicType type) const;
    std::shared_ptr<BaseGameLogic> LogicPtr(LogicType type) const;
    // The Staff slot's logic when it is a notation logic, else null.
    IStaffLogic* StaffLogic() const;

    void _Update();
    void _FixedUpdate();
    void GameStart();
    void GamePause(bool pause);
    void GameStop();
    void GameExit();
    void Destroy();

    void RegeisterEvents(InstrumentType type);
    void RemoveEvents(InstrumentType type);
    // Listeners of "PadEvent" (drum runs) and "MidiEvent" (piano runs); any thread.
    void OnPadEvent(EInputDevice type, int deviceId, STInputEvent event);
    void OnMidiEvent(EInputDevice type, int deviceId, STInputEvent event);
    // The player a device plays as in this run.
    int PlayerIdOf(EInputDevice type, int deviceId) const;

    // The play clock at a reading of the unscaled clock (AppTime::Now_ms, or a key's stamp): the
    // last frame's run clock plus the time since that frame at the play speed; frozen unless the
    // run plays. A hit is judged by it at its arrival. Any thread.
    double PlayClockAt(double unscaled_ms) const;

    // The state property: a change calls StateChangeCallback with the new value first.
    GameState GetGameState() const { return gameState.load(); }
    void SetGameState(GameState state);
    int TotalOffset_ms() const { return bgmOffsetGobal_ms + bgmOffset_ms.load(); }
    // The current player's statistics; null when the run has no such player.
    std::shared_ptr<PlayerData> CurrentPlayerData() const;
    std::shared_ptr<PlayerData> GetPlayerData(int playerId) const;

    // --- Players (under the play logic's lock when a hit may be judged meanwhile)

    // Fresh statistics for every player, measured against n drum chips.
    void ResetPlayerData(int drumChips);
    // playerId -1: every player who has not hit the chip.
    void CalculatePlayerScore(int playerId, const Kessaro::CChip& chip, Judge judge);
    void CalcAccurate(int playerId, const Kessaro::CChip& chip, float error_ms);
    void CalcStable(int playerId, float error_ms);
    void AddHitChip(int playerId, int chipIndex);
    bool ContainsHitChip(int playerId, int chipIndex) const;
    void GameBlockPause(bool block) { isBlockPause = block; }

    // --- Controls of the in-game overlay (main thread)

    void SetVolume(float t);
    void SetEffectVolume(float t);
    void SetBgmVolume(float t);
    void SetBgmMute();
    void SetSolo(bool on);
    void SetBlind(bool on, bool solo, bool mute, bool metronome);
    void SetMute(bool on) { isMute = on; }
    void OnMetronome(bool on) { isMetronome = on; }
    void SetGameSpeed(float speed);
    void SetScrollSpeed(float setting);
    void AddBgmOffset(int offset_ms);
    void OnAutoPlay(bool on);
    void SetPointer(bool on);
    void SetRedDot(bool on) { isRedDot = on; }
    void SetBlueBG(bool on) { isBlueBG = on; }
    void SetABLoop(bool on);
    void OnFlip();
    void OnWriting();
    void On3D();
    void OnTest();
    void OnChangeGameViewMode(GameViewMode mode);

    // --- Start sequence and scene factory (main thread)

    // Starts the start sequence for these options. Refused (and logged) while another start
    // sequence runs or before the server's game configuration has arrived; false then.
    static bool EnterGameScene(GameRunConfig config);
    // True from EnterGameScene until the sequence's last step.
    static bool IsStarting() { return s_Starting; }
    // The sequence itself, resumed once per frame and after each awaited task.
    static engine::Task StartGame(GameRunConfig config);
    // Scene numbers: 1 spline lanes, 2 flat lanes, 3 default lanes, 4 two drums, 5 versus, 6 piano.
    static int ChooseSceneNumber(InstrumentType instrument, bool isPK, int gameStyle);
    // The logic and the scene of that number: the scene's Init, then the logic's Init, then the
    // logic goes into the run's Game slot. Null (and logged) for a number outside 1 to 6.
    static BaseScene* CreateGameScene(int number, GameRun& run, const GameRunConfig& config);
    // The notation logic of a drum run; nothing for a piano run or without the staff mode.
    static void CreateStaffScene(GameRun& run, const GameRunConfig& config);
    // The drum logic of scenes 1 to 5.
    static std::shared_ptr<BaseGameLogic> CreateDrumLogic(GameRun& run);
    // The song's skin when it names a folder under the skin folder, else the settings' skin.
    static std::string ChooseSkin(const Folder& song);
    // "true" or "false" in any letter case; none for anything else.
    static std::optional<bool> ParseBool(const std::string& text);
    // The dialog of a chart that cannot be played: its path and the reason of that language key.
    static void ShowChartError(const std::string& chartPath, const std::string& reasonKey);
    static constexpr size_t kMaxShownPathBytes = 512;

    // --- Fields (the names the overlay, the logics and the scenes use)

    // Change the slots through AddLogic only: an input thread reads them.
    std::map<LogicType, std::shared_ptr<BaseGameLogic>> m_GameLogic;
    SongFile songFile;
    InstrumentType instrumentType = InstrumentType::Unknown;
    Folder songInfo;
    int bgmOffsetGobal_ms = 0;
    std::atomic<int> bgmOffset_ms{0};  // read by the judgement on an input thread
    int midiInOffset_ms = 0;
    int startBar = 0;
    int endBar = -1;  // -1: no A-B section
    int firstNoteExistBar = -1;
    std::atomic<GameViewMode> gameViewMode{GameViewMode::Game};  // read by the gauge on an input thread
    double BPM = 0;  // the chart's tempo, then the tempo chips' as they pass
    float gameSpeed = 1.0f;
    float volume = 0.5f;
    bool isBlueBG = true;
    bool isPointer = true;
    bool isRedDot = true;
    bool isABLoop = false;
    bool isCMD = false;
    std::atomic<bool> isAutoPlay{false};
    bool isBgmMute = false;
    std::atomic<bool> isMute{true};
    bool isMetronome = false;
    bool isBlind = false;
    bool isSolo = false;
    bool isEnd = false;
    bool isStaffEnd = false;
    bool isEnableEndGame = true;
    bool isLoopPlay = false;
    bool isShowSettlement = true;
    std::atomic<bool> isFlip{false};
    std::atomic<bool> isWriting{false};
    bool isTouch = false;
    bool isNoBG = false;
    std::atomic<bool> is3D{false};  // read by the gauge on an input thread
    std::atomic<bool> isBlockPause{false};
    std::atomic<bool> isCheat{false};
    bool isPK = false;
    bool isShowBarLine = true;
    bool isShowLaneLine = true;
    bool isShowBgMask = true;
    bool isStrictHH = true;
    bool isSkipEmptyBar = false;
    // Background pictures by the chart's picture number: the resolved file of each picture that
    // exists and is not empty.
    std::map<int, std::string> m_BGAList;
    std::vector<ELane> openLanes;
    std::array<float, 9> laneWidth{};
    // Called with the new state before each change (main thread).
    std::function<void(GameState)> StateChangeCallback;
    double SectionStartPosition_ms = 0;
    double StartTime_ms = 0;
    double TotalGameTime_ms = 0;
    std::atomic<double> LastedTime_ms{0};  // the run clock: chart time now
    int m_DeviceNumber = 1;
    std::map<int, std::shared_ptr<PlayerData>> m_PlayerData;

private:
    // The run clock as the sound front reads it.
    class MusicClock : public IMusicClock {
    public:
        explicit MusicClock(const GameRun& run) : m_Owner(run) {}
        double LastedTime_ms() const override { return m_Owner.LastedTime_ms.load(); }

    private:
        const GameRun& m_Owner;
    };

    template <typename F>
    void ForEachLogic(F&& f) const;
    void ApplyClickOffsets();
    void LoadBackgroundPictures();
    // The chart time of a bar line; 0 for bar 0 or a bar the chart does not have.
    double BarStartTime_ms(int bar) const;
    // The chart's tempo, or the fallback when it is 0 or not a number.
    double LeadInBPM() const;

    // Where the run clock stood, on the unscaled clock, when it or its rate last changed.
    struct ClockAnchor {
        double unscaled_ms = 0;
        double lasted_ms = 0;
        double rate = 0;  // 0 unless playing
    };
    // Takes the anchor from the clock as it stands now (main thread, after each change).
    void AnchorClock();

    MusicClock m_MusicClock{*this};
    mutable std::mutex m_ClockLock;
    ClockAnchor m_ClockAnchor;  // guarded by m_ClockLock
    // Guards the slots of m_GameLogic: the input thread reads them.
    mutable std::mutex m_LogicLock;
    std::atomic<GameState> gameState{GameState::Stoped};

    static inline bool s_Starting = false;
};
