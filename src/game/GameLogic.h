// The drum play logic: every frame it walks the chip list of a drum run and drives the lane scene,
// it judges pad hits (on the main thread or a MIDI driver thread), scores the players, and keeps the
// power gauge and fever.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "charts/CChip.h"
#include "charts/ELane.h"
#include "core/EInputDevice.h"
#include "core/EPad.h"
#include "game/BaseGameLogic.h"
#include "game/GameRules.h"
#include "game/HitEvent.h"
#include "game/Judge.h"
#include "game/PowerGauge.h"

class BaseGameScene;
class GameRun;

class GameLogic : public BaseGameLogic {
public:
    // Test switch of the robot: every chip is auto-played (with or without the run's own auto play),
    // scores Perfect and feeds the gauge, and the end of the song sends no server settlement.
    static inline std::atomic<bool> isAutoFullCombo{false};

    // Wait-for-input stops play this far past an unplayed chip.
    static constexpr double kWaitForInputLate_ms = 60.0;
    // Auto play takes a pad idle for longer than this that has let a chip pass.
    static constexpr double kAutoPlayIdle_ms = 5000.0;
    // How fast the scroll speed eases toward its target, distance units per ms per second.
    static constexpr float kScrollEasePerSecond = 0.01f;

    // Visible windows {appear distance, remove distance}: normal, flipped, touch.
    static constexpr std::array<std::array<float, 2>, 3> m_ChipVisibleRange{
        {{30.0f, -3.5f}, {0.0f, -22.0f}, {50.0f, -9.0f}}};

    // The logic must be owned by a shared_ptr (the run's slot): queued work holds it weakly.
    explicit GameLogic(GameRun& run);
    ~GameLogic() override;

    // --- Logic operations (main thread, except OnPadEvent)

    // The view must be a drum-lane scene; scrollSpeed is the scroll-speed setting.
    void Init(engine::Component* view, float scrollSpeed) override;
    void Destroy() override;
    void OnChangeGameViewMode(GameViewMode mode) override;
    void On3D(bool perspective) override;
    void ShowPanel() override;
    void HidePanel() override;
    // Gauge drain, then the overlay's gauge, then the scene's fixed step; in every run state.
    void _FixedUpdate() override;
    // The chip scheduler; only while the run plays.
    void _Update() override;
    void GameStart() override;
    void GamePause(bool pause) override;
    void GameStop() override;
    // The end of the song: the current player's results to the servers and the results screen.
    void Settlement() override;
    // Judges one hit of one player on the play clock at its arrival; any thread. The drum sound
    // starts before this returns; the scene hears of the hit in the next frame.
    void OnPadEvent(EInputDevice type, int playerId, EPad pad, double timeStamp_ms, int velocity,
                    double arrival_ms) override;
    Kessaro::CChip* GetChipFromDtxList(int index) override;

    // --- Controls reached from the run (main thread)

    // Reverse scroll; refused on the spline lane scene.
    void Flip(bool flip);
    // Write mode: the view flips and the scheduler runs the write list (music and recorded hits).
    void OnWriting(bool writing);
    // The scroll-speed setting, clamped to the controls' range; the speed eases toward it.
    void SetScrollSpeed(float setting);
    void ChangeVideoSpeed(float speed);

    // --- Judgement pieces

    // Whether a hit on the pad may take the chip (the run's strict hi-hat rule).
    bool CheckStrictHH(const Kessaro::CChip& chip, EPad pad) const;
    // Counts a judgement: playerId -1 counts for every player who has not hit the chip. Also moves
    // the gauge drain and the current player's fever points.
    void CalculatePlayerScore(int playerId, const Kessaro::CChip& chip, Judge judge, bool fever);
    // The drum sound of a hit, at once: the chip's own sound, or the pad's built-in one without a
    // chip; nothing when the run is muted.
    void PlaySoundEffectImmediate(EInputDevice type, const Kessaro::CChip* chip, EPad pad) const;
    // Gain (amount > 0) or drain of the gauge, when the run has a gauge at all.
    void CalcPower(float amount);
    // Plays a movie of the chart's list from start_ms into it.
    void PlayVideo(int videoNumber, double start_ms);

    // --- Read-outs, each taken under the play-state lock

    // The play-state lock: taken by the judgement, the scheduler, the gauge and the controls. A
    // reader of the players' statistics while hits may come from another thread takes it too.
    std::unique_lock<std::mutex> LockPlayState() const { return std::unique_lock(m_PlayLock); }

    PowerGauge Gauge() const;
    bool IsFever() const;
    std::vector<Kessaro::CChip*> VisibleChips() const;
    std::vector<Kessaro::CChip*> WriteChips() const;
    // {appear distance, remove distance}.
    std::pair<float, float> VisibleWindow() const;
    int AppearNoteIndex() const;
    float ScrollSpeedDrums() const;
    float TargetScrollSpeedDrums() const;
    // The chips of the waited-for position still to be hit; empty when no wait is in force.
    std::vector<Kessaro::CChip*> WaitingChips() const;
    // How long the last _Update held the play-state lock.
    double LastUpdateLockHold_ms() const { return m_LastLockHold_ms.load(std::memory_order_relaxed); }

private:
    static constexpr int kNormalWindow = 0;
    static constexpr int kFlippedWindow = 1;
    static constexpr int kTouchWindow = 2;
    static constexpr float kQuickChange_s = 0.2f;  // start, stop and views other than Game
    static constexpr float kViewChange_s = 4.0f;
    static constexpr float kFeverStartChange_s = 10.0f;
    static constexpr double kNeverHit_ms = -5000.0;

    static bool IsLine(const Kessaro::CChip& chip);
    static size_t PadIndex(EPad pad) { return static_cast<size_t>(static_cast<int>(pad)); }

    // What the scheduler decided under the lock, done after it is released, in order.
    struct Effect {
        enum class Kind {
            CreateChip,
            MoveChip,
            DestroyChip,
            ChipFeed,
            PlayBgm,
            DrumSound,
            Click,
            PowerLightBlink,
            SetBga,
            PlayVideo,
            AutoHit,
            WaitForInput,
            GaugeChange,
        };
        Kind kind = Kind::MoveChip;
        Kessaro::CChip* chip = nullptr;
        double time_ms = 0;  // PlayBgm: the run clock; PlayVideo: the start point
        int number = 0;      // picture or video number, lane, play position, gauge change
        int bgmOffset_ms = 0;
        HitEvent hit;
    };

    // Per-chip scheduler marks, by position in a scheduled list.
    enum ChipMark : uint8_t { kShown = 1, kRemoved = 2 };

    struct ScheduledList {
        std::vector<Kessaro::CChip*> chips;
        std::vector<uint8_t> marks;
        void Push(Kessaro::CChip* chip) {
            chips.push_back(chip);
            marks.push_back(0);
        }
        void Clear() {
            chips.clear();
            marks.clear();
        }
    };

    Effect& AddEffect(Effect::Kind kind, Kessaro::CChip* chip = nullptr, double time_ms = 0, int number = 0,
                      int bgmOffset_ms = 0);
    void InitGameStartData();
    // The distance of every chip of the scheduled list still to pass, and which are within the
    // appear distance (m_InView).
    void PlaceChips(double lastedTime_ms);
    void ScheduleLocked(double lastedTime_ms);
    void StartMusicLocked(Kessaro::CChip& chip, double lastedTime_ms);
    bool AutoPlayOneChipLocked(Kessaro::CChip& chip);
    void CalculatePlayerScoreLocked(int playerId, const Kessaro::CChip& chip, Judge judge, bool fever);
    PowerGauge::EChange CalcPowerLocked(float amount);
    void RunEffects();
    // The scene and overlay side of a gauge change; main thread.
    void ShowGaugeChange(PowerGauge::EChange change);
    // Queues work for the main thread that runs only while this logic lives and is still at the
    // start of that number (read under the play-state lock, with the state the work describes).
    template <typename F>
    void QueueForStart(uint64_t generation, F&& work);

    // The main-thread work of a hit, as a plain record: a hit queues it without allocating.
    struct HitWork {
        enum class Kind : uint8_t { GaugeChange, ResumeIfWaitDone, SceneHit };
        std::weak_ptr<BaseGameLogic> logic;
        uint64_t generation = 0;
        uint64_t queueNumber = 0;  // of the main-thread queue it was queued in
        Kind kind = Kind::SceneHit;
        EInputDevice type = EInputDevice::Unknown;
        PowerGauge::EChange change = PowerGauge::EChange::None;
        HitEvent hit;
    };
    struct HitWorkQueue;
    static HitWorkQueue& SharedHitWork();
    // Like QueueForStart, in the same main-thread queue and order; any thread.
    void QueueHitWork(uint64_t generation, HitWork work);
    // Runs every hit's work queued so far, in order (main thread).
    static void RunQueuedHitWork();
    void RunHitWork(const HitWork& work);
    // What a pad hit is judged against; the clock and the run's switches are read once per hit.
    struct HitContext {
        int playerId = 0;
        EPad pad = EPad::Unknown;
        double lasted_ms = 0;  // the play clock at the hit's arrival
        int bgmOffset_ms = 0;
        GameRules::CJudge windows;
        bool writing = false;
        bool versus = false;
    };
    // What one pad hit came to, decided under the play-state lock and handed on after it.
    struct PadHit {
        uint64_t generation = 0;  // the start the hit belongs to
        Kessaro::CChip* chip = nullptr;
        int chipIndex = -1;
        Judge judge = Judge::None;
        bool resume = false;  // the hit took the last waited-for chip
        PowerGauge::EChange change = PowerGauge::EChange::None;
        HitEvent hit;  // the current player's only
    };
    void LogForeignPad(EPad pad);
    // The nearest chip the player may still hit with the pad, strictly inside the Miss window.
    Kessaro::CChip* FindChipLocked(const HitContext& context) const;
    void JudgeChipLocked(const HitContext& context, Kessaro::CChip& chip, PadHit& result);
    // The scene's event of the current player's hit; in write mode the hit becomes a recorded chip.
    HitEvent SceneEventLocked(const HitContext& context, int velocity, const PadHit& result);
    // The main-thread work of a judged hit, queued in order, and the versus hit message.
    void HandOver(EInputDevice type, const HitContext& context, double timeStamp_ms, bool current,
                  const PadHit& result);
    HitEvent TotalsEventLocked() const;
    bool IsLaneOpen(ELane lane) const;
    void SetWindowLocked(bool flipped);
    void RemoveFromVisibleLocked(Kessaro::CChip* chip);
    void ForgetShownLocked();
    void PruneWaitingLocked();
    void ResumeIfWaitDone();

    BaseGameScene* m_Scene = nullptr;  // main thread only

    mutable std::mutex m_PlayLock;
    // Everything below is guarded by m_PlayLock. The main thread alone writes the appear distance,
    // appearNoteIndex, the song's list and its marks, listChip and the scroll speed, so it reads
    // them without the lock.
    float m_ChipVisablePos = m_ChipVisibleRange[0][0];
    float m_ChipDestoryPos = m_ChipVisibleRange[0][1];
    int appearNoteIndex = 0;
    int appearNoteIndexDTX = 0;
    int appearNoteIndexWrite = 0;
    ScheduledList m_SongChips;    // the song's chip list, with the marks of this start
    ScheduledList writeChipList;  // the song's music chips, then the recorded hits
    ScheduledList* listChip = &m_SongChips;
    std::deque<std::unique_ptr<Kessaro::CChip>> m_RecordedChips;  // owned by the write list
    std::vector<Kessaro::CChip*>* blockPauseChipList = nullptr;   // an entry of m_ChipOfPlayPos
    Kessaro::ChipPositionMap m_ChipOfPlayPos;
    std::vector<Kessaro::CChip*> visableChips;
    float targetScrollSpeedDrums = 0.0f;
    float scrollSpeedDrums = 0.0f;
    PowerGauge m_Gauge;
    std::array<double, kDrumPadCount> m_LaneHitTimer{};
    std::array<bool, kDrumPadCount> m_LaneHasMiss{};
    std::array<bool, static_cast<size_t>(ELane::DrumsLaneMax)> m_OpenLane{};
    std::optional<int> m_PendingWaitPos;
    std::vector<Effect> m_Effects;  // main thread, filled under the lock
    // Positions in the scheduled list of the chips within the appear distance this frame; main thread.
    std::vector<uint32_t> m_InView;

    // A start's number: queued work of an earlier start (whose recorded chips are gone) is dropped.
    std::atomic<uint64_t> m_Generation{0};
    std::atomic<double> m_LastLockHold_ms{0};
    std::atomic<bool> m_LoggedForeignPad{false};
};
