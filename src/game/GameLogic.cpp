// The drum play logic. The scheduler and the judgement share the chips' flags, the visible list,
// the waiting list, the statistics and the gauge under one short lock; whatever the scheduler decides
// for the scene, the sound, the video and the run is done after the lock is released, and whatever a
// hit means for the scene goes through the main-thread queue.
#include "game/GameLogic.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "charts/CChipExtension.h"
#include "charts/EnumConverter.h"
#include "core/AppServices.h"
#include "core/AppTime.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "core/SocketDebug.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/io/PathResolver.h"
#include "game/BaseGameScene.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "game/GameRunConfig.h"
#include "game/HitJudgement.h"
#include "game/RunServices.h"
#include "game/RunSettlement.h"

using Kessaro::CChip;
using Kessaro::CChipExtension;
using Kessaro::EChannel;

namespace {

constexpr int kNormalWindow = 0;
constexpr int kFlippedWindow = 1;
constexpr int kTouchWindow = 2;
constexpr float kQuickChange_s = 0.2f;  // start, stop and views other than Game
constexpr float kViewChange_s = 4.0f;
constexpr float kFeverStartChange_s = 10.0f;
constexpr double kNeverHit_ms = -5000.0;

bool IsLine(const CChip& chip) {
    return chip.Channel == EChannel::BarLine || chip.Channel == EChannel::BeatLine;
}

size_t PadIndex(EPad pad) { return static_cast<size_t>(static_cast<int>(pad)); }

float ScrollSpeedOf(float setting) {
    return (GameRunConfig::ClampScrollSpeed(setting) + 1.0f) * GameRun::SCROLL_FACTOR;
}

// The default text of a float: the shortest form that reads back the same, whatever the locale.
std::string FloatText(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr;
    return std::string(text, end);
}

}  // namespace

GameLogic::GameLogic(GameRun& run) : BaseGameLogic(&run) {
    m_LaneHitTimer.fill(kNeverHit_ms);
    m_LaneHasMiss.fill(true);
    m_Effects.reserve(256);
}

GameLogic::~GameLogic() = default;

template <typename F>
void GameLogic::QueueForStart(uint64_t generation, F&& work) {
    const std::weak_ptr<BaseGameLogic> weak = weak_from_this();
    Loom::QueueOnMainThread([weak, generation, work = std::forward<F>(work)]() mutable {
        const auto self = std::static_pointer_cast<GameLogic>(weak.lock());
        if (!self || self->m_Generation.load() != generation) return;
        work(*self);
    });
}

// The hits of every drum logic leave their work here, and the main-thread queue gets a call that
// captures nothing (which std::function keeps without a heap block): a hit from an input thread
// allocates nothing once the buffers have grown. Each call runs all the work there is, so the work
// of one logic keeps its order.
struct GameLogic::HitWorkQueue {
    std::mutex lock;
    std::vector<HitWork> pending;  // guarded by lock
    std::vector<HitWork> running;  // main thread, while draining
    bool draining = false;         // guarded by lock
};

GameLogic::HitWorkQueue& GameLogic::SharedHitWork() {
    static HitWorkQueue* queue = [] {
        // Never destroyed: work may still be queued at exit.
        auto* q = new HitWorkQueue;
        q->pending.reserve(64);
        q->running.reserve(64);
        return q;
    }();
    return *queue;
}

void GameLogic::QueueHitWork(uint64_t generation, HitWork work) {
    // Without a main-thread queue the work is dropped, as the queue would drop it.
    work.queueNumber = Loom::QueueNumber();
    if (work.queueNumber == 0) return;
    work.logic = weak_from_this();
    work.generation = generation;
    HitWorkQueue& queue = SharedHitWork();
    {
        std::lock_guard lock(queue.lock);
        queue.pending.push_back(std::move(work));
    }
    Loom::QueueOnMainThread(&GameLogic::RunQueuedHitWork);
}

void GameLogic::RunQueuedHitWork() {
    HitWorkQueue& queue = SharedHitWork();
    {
        std::lock_guard lock(queue.lock);
        if (queue.draining || queue.pending.empty()) return;
        queue.draining = true;
        queue.running.swap(queue.pending);
    }
    const uint64_t queueNumber = Loom::QueueNumber();
    for (const HitWork& work : queue.running) {
        // Work of a queue that has shut down, whose call was dropped with it, is dropped too.
        if (work.queueNumber != queueNumber) continue;
        // One failing piece is logged; the others still run, as queued actions do.
        try {
            const auto self = std::static_pointer_cast<GameLogic>(work.logic.lock());
            if (self && self->m_Generation.load() == work.generation) self->RunHitWork(work);
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("Hit work: ") + e.what());
        } catch (...) {
            engine::Log::Exception("Hit work: unknown exception");
        }
    }
    queue.running.clear();
    std::lock_guard lock(queue.lock);
    queue.draining = false;
}

void GameLogic::RunHitWork(const HitWork& work) {
    switch (work.kind) {
        case HitWork::Kind::GaugeChange:
            ShowGaugeChange(work.change);
            break;
        case HitWork::Kind::ResumeIfWaitDone:
            ResumeIfWaitDone();
            break;
        case HitWork::Kind::SceneHit:
            if (m_Scene) m_Scene->OnHitEvent(work.type, work.hit);
            break;
    }
}

GameLogic::Effect& GameLogic::AddEffect(Effect::Kind kind, CChip* chip, double time_ms, int number,
                                        int bgmOffset_ms) {
    Effect& e = m_Effects.emplace_back();
    e.kind = kind;
    e.chip = chip;
    e.time_ms = time_ms;
    e.number = number;
    e.bgmOffset_ms = bgmOffset_ms;
    return e;
}

// --- Set-up and panels

void GameLogic::Init(engine::Component* view, float scrollSpeed) {
    m_Scene = dynamic_cast<BaseGameScene*>(view);
    if (view && !m_Scene) engine::Log::Error("The drum play logic needs a drum-lane scene");
    std::lock_guard lock(m_PlayLock);
    targetScrollSpeedDrums = ScrollSpeedOf(scrollSpeed);
    scrollSpeedDrums = targetScrollSpeedDrums;
}

void GameLogic::ShowPanel() {
    if (m_Scene) m_Scene->Show();
}

void GameLogic::HidePanel() {
    if (m_Scene) m_Scene->Hide();
}

void GameLogic::Destroy() {
    if (!m_Scene) return;
    BaseGameScene* scene = m_Scene;
    m_Scene = nullptr;
    scene->Destroy();
}

Kessaro::CChip* GameLogic::GetChipFromDtxList(int index) {
    const auto& chips = m_Run->songFile.listChip;
    if (index < 0 || static_cast<size_t>(index) >= chips.size()) return nullptr;
    return chips[static_cast<size_t>(index)].get();
}

// --- Start, pause, stop

void GameLogic::GameStart() {
    InitGameStartData();
    if (m_Scene) m_Scene->OnChangeGameViewMode(m_Run->gameViewMode, false, kQuickChange_s);
}

void GameLogic::InitGameStartData() {
    GameRun& run = *m_Run;
    std::vector<CChip*> fillIns;
    std::optional<std::string> firstPicture;
    bool hasMusic = false;
    {
        std::lock_guard lock(m_PlayLock);
        m_Generation.fetch_add(1);
        const auto& window = m_ChipVisibleRange[run.isTouch ? kTouchWindow : kNormalWindow];
        m_ChipVisablePos = window[0];
        m_ChipDestoryPos = window[1];

        appearNoteIndex = appearNoteIndexDTX = appearNoteIndexWrite = 0;
        writeChipList.Clear();
        m_RecordedChips.clear();
        visableChips.clear();
        blockPauseChipList = nullptr;
        m_PendingWaitPos.reset();
        m_SongChips.Clear();
        listChip = &m_SongChips;
        m_ChipOfPlayPos.clear();
        m_Effects.clear();
        m_OpenLane.fill(false);
        for (ELane lane : run.openLanes) {
            const int l = static_cast<int>(lane);
            if (l >= 0 && l < static_cast<int>(m_OpenLane.size())) m_OpenLane[static_cast<size_t>(l)] = true;
        }

        const bool section = run.endBar >= 0;
        bool pictureShown = false;
        int drumChips = 0;
        auto& chips = run.songFile.listChip;
        m_SongChips.chips.reserve(chips.size());
        m_SongChips.marks.reserve(chips.size());
        for (size_t i = 0; i < chips.size(); ++i) {
            CChip& chip = *chips[i];
            m_SongChips.Push(&chip);
            chip.Index = static_cast<int>(i);
            chip.IsUsed = section && (chip.BarNumber < run.startBar || chip.BarNumber > run.endBar) &&
                          chip.IsDrumsVisableChip();
            chip.IsHit = false;
            chip.IsFlying = false;
            if (IsLine(chip)) continue;
            if (chip.Channel == EChannel::BGM) {
                writeChipList.Push(&chip);
                hasMusic = true;
            } else if (chip.Channel == EChannel::BGALayer1 && !pictureShown) {
                pictureShown = true;
                chip.IsUsed = true;
                const auto picture = run.m_BGAList.find(chip.Number);
                if (picture != run.m_BGAList.end()) firstPicture = picture->second;
            } else if (chip.IsDrumsVisableChip()) {
                m_ChipOfPlayPos[chip.noteOnPos].push_back(&chip);
                if (IsLaneOpen(EnumConverter::LaneFromChannel(chip.Channel))) ++drumChips;
            } else if (chip.Channel == EChannel::FillIn) {
                fillIns.push_back(&chip);
            }
        }

        m_LaneHitTimer.fill(kNeverHit_ms);
        m_LaneHasMiss.fill(true);
        m_Gauge.Reset(static_cast<float>(GameRules::gameConfig()->globalPara.ReduceSpeed));
        run.ResetPlayerData(drumChips);
    }

    auto& screens = RunServices::Screens();
    screens.VideoResetAll();
    if (firstPicture) screens.VideoSetBga(*firstPicture);
    if (!hasMusic) {
        AppServices::Screens().MessageBoxShow(Language::Get("SongFileError"), Language::Get("BgmIsNothing"),
                                              MessageBoxType::Done, nullptr, nullptr, 30);
    }
    screens.OverlayOnStopPowerProgressLight();
    if (m_Scene) {
        m_Scene->DestoryAllChipsGameObject();
        m_Scene->CreateEffects(fillIns);
    }
}

void GameLogic::GamePause(bool pause) {
    if (pause) {
        {
            std::lock_guard lock(m_PlayLock);
            blockPauseChipList = nullptr;
            // A wait for input pauses here first, then waits for the chips of its position.
            if (m_PendingWaitPos) blockPauseChipList = &m_ChipOfPlayPos[*m_PendingWaitPos];
            m_PendingWaitPos.reset();
        }
        RunServices::Screens().VideoPause();
    } else {
        RunServices::Screens().VideoPlay();
    }
}

void GameLogic::GameStop() {
    {
        std::lock_guard lock(m_PlayLock);
        m_Gauge.Stop();
        ForgetShownLocked();
        visableChips.clear();
    }
    if (m_Scene) m_Scene->OnChangeGameViewMode(m_Run->gameViewMode, false, kQuickChange_s);
    RunServices::Screens().VideoStop();
    if (m_Scene) m_Scene->DestoryAllChipsGameObject();
}

void GameLogic::Settlement() { RunSettlement::Settle(*m_Run, isAutoFullCombo); }

// --- The scheduler

void GameLogic::_Update() {
    if (m_Scene) m_Scene->_Update();
    const double lasted = m_Run->LastedTime_ms.load();
    auto* runtime = engine::Runtime::TryCurrent();
    const float easeStep =
        kScrollEasePerSecond * static_cast<float>(runtime ? runtime->Loop().DeltaTime() : 0.0);
    {
        const auto since = std::chrono::steady_clock::now();
        std::lock_guard lock(m_PlayLock);
        ScheduleLocked(lasted);
        // The scroll speed eases toward its target, for the next frame.
        const float gap = targetScrollSpeedDrums - scrollSpeedDrums;
        scrollSpeedDrums = std::fabs(gap) <= easeStep ? targetScrollSpeedDrums
                                                      : scrollSpeedDrums + (gap > 0 ? easeStep : -easeStep);
        m_LastLockHold_ms.store(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count(),
            std::memory_order_relaxed);
    }
    RunEffects();
}

void GameLogic::ScheduleLocked(double lastedTime_ms) {
    GameRun& run = *m_Run;
    ScheduledList& list = *listChip;
    const float lasted = static_cast<float>(lastedTime_ms);
    const bool waitForInput = run.isBlockPause && !run.isPK;
    const bool writing = run.isWriting;
    const int bgmOffset = run.bgmOffset_ms.load();
    const auto windows = GameRules::gameConfig()->Judge;
    bool removedAny = false;

    for (size_t i = static_cast<size_t>(appearNoteIndex); i < list.chips.size(); ++i) {
        if (list.marks[i] & kRemoved) continue;
        CChip& chip = *list.chips[i];
        CChipExtension::CalcDistanceFromBar(chip, lasted, scrollSpeedDrums);
        const float d = chip.DistanceFromBar;
        if (d > m_ChipVisablePos) continue;

        if (d < m_ChipDestoryPos) {
            // Chips do not all pass in list order (offsets of clicks and music): each is removed
            // once, by its own mark.
            list.marks[i] |= kRemoved;
            removedAny = true;
            if (chip.Channel == EChannel::BGM && !chip.IsUsed) {
                StartMusicLocked(chip, lastedTime_ms);
            } else if (chip.IsDrumsVisableChip() && !chip.IsUsed) {
                chip.IsUsed = true;
                if (IsLaneOpen(EnumConverter::LaneFromChannel(chip.Channel))) {
                    CalculatePlayerScoreLocked(-1, chip, Judge::Miss, false);
                }
            } else if (chip.Channel == EChannel::Movie && !chip.IsUsed) {
                chip.IsUsed = true;
                AddEffect(Effect::Kind::PlayVideo, &chip, lastedTime_ms - chip.noteOnTime_ms,
                          chip.NumberInternal);
            }
            if (list.marks[i] & kShown) {
                list.marks[i] &= static_cast<uint8_t>(~kShown);
                RemoveFromVisibleLocked(&chip);
            }
            AddEffect(Effect::Kind::DestroyChip, &chip);
            continue;
        }

        const bool drum = chip.IsDrumsVisableChip();
        const ELane lane = drum ? EnumConverter::LaneFromChannel(chip.Channel) : ELane::Unknown;
        const bool laneOpen = drum && IsLaneOpen(lane);
        if (drum || IsLine(chip)) {
            if (!(list.marks[i] & kShown) && (laneOpen || (IsLine(chip) && run.isShowBarLine))) {
                list.marks[i] |= kShown;
                AddEffect(Effect::Kind::CreateChip, &chip);
                visableChips.push_back(&chip);
            }
            AddEffect(Effect::Kind::MoveChip, &chip);
        }
        if (d > 0 || chip.IsUsed) continue;

        if (laneOpen) {
            AddEffect(Effect::Kind::ChipFeed, &chip, 0, static_cast<int>(lane));
            if (!waitForInput) {
                if (AutoPlayOneChipLocked(chip)) continue;
                const double late = game::HitError_ms(lastedTime_ms, bgmOffset, chip.noteOnTime_ms);
                if (game::IsLateMiss(late, windows)) {
                    m_LaneHasMiss[PadIndex(EnumConverter::EPadFromChannel(chip.Channel))] = true;
                    chip.IsUsed = true;
                    if (!writing) {
                        run.CalcAccurate(-1, chip, static_cast<float>(late));
                        CalculatePlayerScoreLocked(-1, chip, Judge::Miss, false);
                    }
                }
            } else if (std::fabs(lastedTime_ms - chip.noteOnTime_ms) > kWaitForInputLate_ms) {
                AddEffect(Effect::Kind::WaitForInput, &chip, 0, chip.noteOnPos);
            }
        } else if (chip.Channel == EChannel::Click && chip.BarNumber >= 1) {
            chip.IsUsed = true;
            if (m_Gauge.isFever) AddEffect(Effect::Kind::PowerLightBlink);
            if (run.isMetronome) AddEffect(Effect::Kind::Click, &chip);
        } else if (chip.Channel == EChannel::BPM) {
            chip.IsUsed = true;
            run.BPM = chip.Number;
        } else if (chip.Channel == EChannel::BGM) {
            StartMusicLocked(chip, lastedTime_ms);
        } else if (chip.Channel == EChannel::BGALayer1) {
            chip.IsUsed = true;
            AddEffect(Effect::Kind::SetBga, &chip, 0, chip.Number);
        } else if (chip.Channel == EChannel::Movie) {
            chip.IsUsed = true;
            if (run.SectionStartPosition_ms <= chip.noteOnTime_ms) {
                AddEffect(Effect::Kind::PlayVideo, &chip, 0, chip.NumberInternal);
            }
        }
    }

    if (!removedAny) return;
    while (static_cast<size_t>(appearNoteIndex) < list.chips.size() &&
           (list.marks[static_cast<size_t>(appearNoteIndex)] & kRemoved)) {
        ++appearNoteIndex;
    }
    // The end of the song: every chip of the list has passed.
    if (static_cast<size_t>(appearNoteIndex) == list.chips.size() && run.isEnableEndGame) run.isEnd = true;
}

void GameLogic::StartMusicLocked(CChip& chip, double lastedTime_ms) {
    chip.IsUsed = true;
    AddEffect(Effect::Kind::PlayBgm, &chip, lastedTime_ms, chip.NumberInternal, m_Run->bgmOffset_ms.load());
}

bool GameLogic::AutoPlayOneChipLocked(CChip& chip) {
    if (!m_Run->isAutoPlay) return false;
    const EPad pad = EnumConverter::EPadFromChannel(chip.Channel);
    if (!game::IsDrumPad(pad)) return false;
    const size_t p = PadIndex(pad);
    // A pad is taken over only when idle for a while and it has let a chip pass.
    if (!(AppTime::UnscaleTime_ms() - m_LaneHitTimer[p] > kAutoPlayIdle_ms && m_LaneHasMiss[p])) return false;

    chip.IsUsed = true;
    if (!m_Run->isMute) AddEffect(Effect::Kind::DrumSound, &chip);
    AddEffect(Effect::Kind::DestroyChip, &chip);
    if (isAutoFullCombo) {
        CalculatePlayerScoreLocked(-1, chip, Judge::Perfect, m_Gauge.isFever);
        const auto change = CalcPowerLocked(PowerGauge::kPerfectGain);
        if (change != PowerGauge::EChange::None) {
            AddEffect(Effect::Kind::GaugeChange, nullptr, 0, static_cast<int>(change));
        }
    }
    HitEvent hit = TotalsEventLocked();
    hit.m_IsHit = false;
    hit.m_Chip = &chip;
    hit.m_Pad = pad;
    hit.m_Judge = Judge::Perfect;
    AddEffect(Effect::Kind::AutoHit, &chip).hit = hit;
    return true;
}

void GameLogic::RunEffects() {
    GameRun& run = *m_Run;
    auto& screens = RunServices::Screens();
    auto& sound = RunServices::Sound();
    std::optional<int> waitAt;
    for (const Effect& e : m_Effects) {
        switch (e.kind) {
            case Effect::Kind::CreateChip:
                if (m_Scene) m_Scene->CreateChipGameObject(*e.chip);
                break;
            case Effect::Kind::MoveChip:
                if (m_Scene) m_Scene->MoveChipGameObject(*e.chip);
                break;
            case Effect::Kind::DestroyChip:
                if (m_Scene) m_Scene->DestoryChipGameObject(*e.chip);
                break;
            case Effect::Kind::ChipFeed:
                if (SocketDebug::IsHeard()) SocketDebug::Send(SocketDebug::ChipEvent(e.number));
                break;
            case Effect::Kind::PlayBgm:
                sound.PlayBGM(e.chip->Channel, e.number, e.chip->noteOnTime_ms, e.time_ms, e.bgmOffset_ms);
                break;
            case Effect::Kind::DrumSound:
                sound.PlayDrumPad(e.chip->NumberInternal, e.chip->Channel, false);
                break;
            case Effect::Kind::Click:
                sound.PlayClickSound(*e.chip);
                break;
            case Effect::Kind::PowerLightBlink:
                screens.OverlayOnClickPowerProgressLight();
                break;
            case Effect::Kind::SetBga: {
                const auto picture = run.m_BGAList.find(e.number);
                if (picture != run.m_BGAList.end()) screens.VideoSetBga(picture->second);
                break;
            }
            case Effect::Kind::PlayVideo:
                PlayVideo(e.number, e.time_ms);
                break;
            case Effect::Kind::AutoHit:
                if (m_Scene) m_Scene->OnHitEvent(EInputDevice::Keyboard, e.hit);
                break;
            case Effect::Kind::WaitForInput:
                waitAt = e.number;  // the last chip that asked names the position
                break;
            case Effect::Kind::GaugeChange:
                ShowGaugeChange(static_cast<PowerGauge::EChange>(e.number));
                break;
        }
    }
    m_Effects.clear();

    if (waitAt) {
        {
            std::lock_guard lock(m_PlayLock);
            m_PendingWaitPos = waitAt;
        }
        // The run's pause empties the old waiting list and takes this position's (GamePause).
        run.GamePause(true);
        std::lock_guard lock(m_PlayLock);
        if (m_PendingWaitPos) {
            // The run was not playing, so no pause came: the wait still stands.
            blockPauseChipList = &m_ChipOfPlayPos[*m_PendingWaitPos];
            m_PendingWaitPos.reset();
        }
    }
}

void GameLogic::PlayVideo(int videoNumber, double start_ms) {
    const auto& videos = m_Run->songFile.listAVI;
    const auto video = videos.find(videoNumber);
    if (video == videos.end()) return;
    const std::filesystem::path folder = std::filesystem::path(m_Run->songInfo.dtxFullPath).parent_path();
    const auto path = engine::ResolveUnder(folder, video->second.strFileName);
    if (!path) {
        engine::Log::Warning("Movie refused, it lies outside the song's folder: " +
                             video->second.strFileName);
        return;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return;
    RunServices::Screens().VideoPlay(path->string(), start_ms / 1000.0);
}

// --- Judgement

bool GameLogic::CheckStrictHH(const CChip& chip, EPad pad) const {
    return game::ChipBelongsToPad(chip.Channel, pad, m_Run->isStrictHH);
}

void GameLogic::OnPadEvent(EInputDevice type, int playerId, EPad pad, double timeStamp_ms, int velocity,
                           double arrival_ms) {
    if (!game::IsDrumPad(pad)) {
        if (!m_LoggedForeignPad.exchange(true)) {
            engine::Log::Warning("A pad outside the drum kit reached the drum logic and was ignored: " +
                                 std::to_string(static_cast<int>(pad)));
        }
        return;
    }
    GameRun& run = *m_Run;
    // The play clock when the hit arrived, not at the last frame: a frame is longer than the
    // Perfect window on a slow machine.
    const double lasted = run.PlayClockAt(arrival_ms >= 0 ? arrival_ms : AppTime::Now_ms());
    const bool current = playerId == GameRun::m_CurrentDeviceID.load();
    const bool versus = run.isPK;
    CChip* chip = nullptr;
    int chipIndex = -1;
    Judge judge = Judge::None;
    HitEvent hit;
    bool resume = false;
    PowerGauge::EChange change = PowerGauge::EChange::None;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_PlayLock);
        // The start this hit belongs to: a restart after the lock is released must not receive it.
        generation = m_Generation.load();
        m_LaneHitTimer[PadIndex(pad)] = AppTime::UnscaleTime_ms();
        m_LaneHasMiss[PadIndex(pad)] = false;

        const int bgmOffset = run.bgmOffset_ms.load();
        const auto windows = GameRules::gameConfig()->Judge;
        const auto player = run.GetPlayerData(playerId);
        float nearest = 0;
        for (CChip* candidate : visableChips) {
            // A used chip was judged already: a hit timed before the frame that missed it comes too late.
            if (candidate->IsUsed || !CheckStrictHH(*candidate, pad) ||
                (player && player->ContainsHitChip(candidate->Index)))
                continue;
            const double error = game::HitError_ms(lasted, bgmOffset, candidate->noteOnTime_ms);
            if (!game::IsWithinHitWindow(error, windows)) continue;
            const float distance = std::fabs(static_cast<float>(error));
            // Strictly nearer only: at equal distance the earlier chip of the list wins.
            if (!chip || distance < nearest) {
                chip = candidate;
                nearest = distance;
            }
        }

        const bool writing = run.isWriting;
        if (chip) {
            run.AddHitChip(playerId, chip->Index);
            const double error = game::HitError_ms(lasted, bgmOffset, chip->noteOnTime_ms);
            if (!writing) {
                run.CalcAccurate(playerId, *chip, static_cast<float>(error));
                run.CalcStable(playerId, static_cast<float>(error));
            }
            judge = game::JudgeHit(error, windows);
            // With several players the others can still hit it, and it counts a Miss for them.
            if (run.m_DeviceNumber == 1) chip->IsUsed = true;
            if (!writing) {
                CalculatePlayerScoreLocked(playerId, *chip, judge, m_Gauge.isFever);
                change = CalcPowerLocked(PowerGauge::GainOf(judge));
            }
            if (run.isBlockPause && !versus) {
                PruneWaitingLocked();
                resume = !blockPauseChipList || blockPauseChipList->empty();
            }
            chipIndex = chip->Index;
        }

        if (current) {
            hit = TotalsEventLocked();
            hit.m_IsHit = chip != nullptr;
            hit.m_Chip = chip;
            hit.m_Pad = pad;
            hit.m_Judge = judge;
            hit.m_Velocity = velocity;
            if (writing) {
                auto recorded = std::make_unique<CChip>(EnumConverter::EchannelFromPad(pad));
                recorded->noteOnTime_ms = static_cast<int>(std::trunc(lasted));
                hit.m_Chip = recorded.get();
                hit.m_Judge = Judge::Perfect;
                writeChipList.Push(recorded.get());
                m_RecordedChips.push_back(std::move(recorded));
            }
        }
    }

    // The sound first: it is what the player waits for.
    if (current) PlaySoundEffectImmediate(EInputDevice::Keyboard, chip, pad);

    if (change != PowerGauge::EChange::None) {
        HitWork work;
        work.kind = HitWork::Kind::GaugeChange;
        work.change = change;
        QueueHitWork(generation, std::move(work));
    }
    if (resume) {
        HitWork work;
        work.kind = HitWork::Kind::ResumeIfWaitDone;
        QueueHitWork(generation, std::move(work));
    }
    if (!current) return;
    HitWork sceneHit;
    sceneHit.kind = HitWork::Kind::SceneHit;
    sceneHit.type = type;
    sceneHit.hit = hit;
    QueueHitWork(generation, std::move(sceneHit));
    if (versus) {
        nlohmann::ordered_json content;
        content["order"] = "Hit";
        content["hit"] = chip ? 1 : 0;
        content["idx"] = chipIndex;
        content["pad"] = static_cast<int>(pad);
        content["dec"] = static_cast<int>(judge);
        content["combo"] = hit.m_Combo;
        content["score"] = hit.m_Score;
        content["time"] = FloatText(timeStamp_ms);
        QueueForStart(generation, [content = std::move(content)](GameLogic&) {
            RunServices::Online().VSSendEvent(content);
        });
    }
}

void GameLogic::PlaySoundEffectImmediate(EInputDevice /*type*/, const CChip* chip, EPad pad) const {
    if (m_Run->isMute) return;
    if (chip) {
        RunServices::Sound().PlayDrumPad(chip->NumberInternal, chip->Channel, false);
    } else if (game::IsDrumPad(pad)) {
        RunServices::Sound().PlayDrumPad(-1, EnumConverter::EchannelFromPad(pad), false);
    }
}

void GameLogic::CalculatePlayerScore(int playerId, const CChip& chip, Judge judge, bool fever) {
    std::lock_guard lock(m_PlayLock);
    CalculatePlayerScoreLocked(playerId, chip, judge, fever);
}

void GameLogic::CalculatePlayerScoreLocked(int playerId, const CChip& chip, Judge judge, bool fever) {
    if (judge == Judge::None) return;
    GameRun& run = *m_Run;
    const auto config = GameRules::gameConfig();
    const auto currentPlayer = run.CurrentPlayerData();
    const int comboBefore = currentPlayer ? currentPlayer->combo : -1;
    m_Gauge.OnJudged(playerId, judge, comboBefore, static_cast<float>(config->globalPara.ReduceSpeed),
                     static_cast<float>(config->globalPara.ReduceSpeedMiss));
    if (currentPlayer && (judge == Judge::Good || judge == Judge::Perfect)) {
        currentPlayer->AddFeverScore(GameRules::GetFeverScore(judge, fever));
    }
    run.CalculatePlayerScore(playerId, chip, judge);
}

HitEvent GameLogic::TotalsEventLocked() const {
    HitEvent hit;
    hit.m_IsFever = m_Gauge.isFever;
    if (const auto player = m_Run->CurrentPlayerData()) {
        hit.m_Score = player->score;
        hit.m_FeverScore = player->feverScore;
        hit.m_Combo = player->combo;
    }
    return hit;
}

void GameLogic::PruneWaitingLocked() {
    if (!blockPauseChipList) return;
    auto& waiting = *blockPauseChipList;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const CChip* c) { return c->IsUsed; }),
                  waiting.end());
}

void GameLogic::ResumeIfWaitDone() {
    {
        // A wait that began after the hit was queued is not ended by it.
        std::lock_guard lock(m_PlayLock);
        PruneWaitingLocked();
        if (blockPauseChipList && !blockPauseChipList->empty()) return;
    }
    m_Run->GamePause(false);
}

// --- Power gauge and fever

void GameLogic::CalcPower(float amount) {
    PowerGauge::EChange change;
    {
        std::lock_guard lock(m_PlayLock);
        change = CalcPowerLocked(amount);
    }
    ShowGaugeChange(change);
}

PowerGauge::EChange GameLogic::CalcPowerLocked(float amount) {
    const GameRun& run = *m_Run;
    if (!PowerGauge::IsEnabled(run.isPK, run.m_DeviceNumber, LocalConfig::gameDifficulty,
                               LocalConfig::gameStyle, run.isTouch)) {
        return PowerGauge::EChange::None;
    }
    const bool canStartFever = run.gameViewMode == GameViewMode::Game && run.is3D;
    return m_Gauge.CalcPower(amount, canStartFever,
                             static_cast<float>(GameRules::gameConfig()->globalPara.ReduceSpeed));
}

void GameLogic::ShowGaugeChange(PowerGauge::EChange change) {
    switch (change) {
        case PowerGauge::EChange::FeverStarted:
            if (m_Scene) m_Scene->OnChangeGameViewMode(GameViewMode::Game, true, kFeverStartChange_s);
            break;
        case PowerGauge::EChange::FeverTimeUsedUp:
            if (m_Scene) m_Scene->OnChangeGameViewMode(m_Run->gameViewMode, false, kViewChange_s);
            RunServices::Screens().OverlayOnStopPowerProgressLight();
            break;
        case PowerGauge::EChange::FeverEnded:
        case PowerGauge::EChange::None:
            break;
    }
}

void GameLogic::_FixedUpdate() {
    PowerGauge::EChange change;
    float power;
    {
        std::lock_guard lock(m_PlayLock);
        change =
            CalcPowerLocked(-static_cast<float>(engine::FrameLoop::kFixedDeltaTime) * m_Gauge.m_ReduceSpeed);
        power = m_Gauge.m_Power;
    }
    ShowGaugeChange(change);
    RunServices::Screens().OverlayOnSetPowerProgress(power / PowerGauge::kFull);
    if (m_Scene) m_Scene->_FixedUpdate();
}

// --- Controls

void GameLogic::Flip(bool flip) {
    if (m_Scene && m_Scene->IsSplineLaneScene()) return;
    m_Run->isFlip = flip;
    {
        std::lock_guard lock(m_PlayLock);
        SetWindowLocked(flip);
    }
    if (m_Scene) {
        m_Scene->ResetAllChipsGameObjectPos();
        m_Scene->Flip(flip);
    }
}

void GameLogic::OnWriting(bool writing) {
    if (m_Scene && m_Scene->IsSplineLaneScene()) return;
    Flip(writing);
    if (m_Scene) m_Scene->DestoryAllChipsGameObject();
    std::lock_guard lock(m_PlayLock);
    ForgetShownLocked();
    visableChips.clear();
    if (writing && listChip != &writeChipList) {
        appearNoteIndexDTX = appearNoteIndex;
        listChip = &writeChipList;
        appearNoteIndex = appearNoteIndexWrite;
    } else if (!writing && listChip != &m_SongChips) {
        appearNoteIndexWrite = appearNoteIndex;
        listChip = &m_SongChips;
        appearNoteIndex = appearNoteIndexDTX;
    }
}

void GameLogic::SetScrollSpeed(float setting) {
    std::lock_guard lock(m_PlayLock);
    targetScrollSpeedDrums = ScrollSpeedOf(setting);
}

void GameLogic::ChangeVideoSpeed(float speed) { RunServices::Screens().VideoChangeSpeed(speed); }

void GameLogic::OnChangeGameViewMode(GameViewMode mode) {
    if (!m_Scene) return;
    if (mode == GameViewMode::Game) {
        m_Scene->OnChangeGameViewMode(GameViewMode::Game, IsFever(), kViewChange_s);
    } else {
        m_Scene->OnChangeGameViewMode(mode, false, kQuickChange_s);
    }
}

void GameLogic::On3D(bool perspective) {
    if (!m_Scene) return;
    m_Scene->On3D(perspective);
    if (perspective) {
        m_Scene->OnChangeGameViewMode(m_Run->gameViewMode, IsFever(), kViewChange_s);
    } else {
        m_Scene->OnChangeGameViewMode(m_Run->gameViewMode, false, kQuickChange_s);
    }
}

// --- Helpers

bool GameLogic::IsLaneOpen(ELane lane) const {
    const int l = static_cast<int>(lane);
    return l >= 0 && l < static_cast<int>(m_OpenLane.size()) && m_OpenLane[static_cast<size_t>(l)];
}

void GameLogic::SetWindowLocked(bool flipped) {
    const auto& window = m_ChipVisibleRange[flipped ? kFlippedWindow : kNormalWindow];
    m_ChipVisablePos = window[0];
    m_ChipDestoryPos = window[1];
}

void GameLogic::RemoveFromVisibleLocked(CChip* chip) {
    const auto it = std::find(visableChips.begin(), visableChips.end(), chip);
    if (it != visableChips.end()) visableChips.erase(it);
}

void GameLogic::ForgetShownLocked() {
    for (ScheduledList* list : {&m_SongChips, &writeChipList}) {
        for (auto& mark : list->marks) mark &= static_cast<uint8_t>(~kShown);
    }
}

// --- Read-outs

PowerGauge GameLogic::Gauge() const {
    std::lock_guard lock(m_PlayLock);
    return m_Gauge;
}

bool GameLogic::IsFever() const {
    std::lock_guard lock(m_PlayLock);
    return m_Gauge.isFever;
}

std::vector<CChip*> GameLogic::VisibleChips() const {
    std::lock_guard lock(m_PlayLock);
    return visableChips;
}

std::vector<CChip*> GameLogic::WriteChips() const {
    std::lock_guard lock(m_PlayLock);
    return writeChipList.chips;
}

std::pair<float, float> GameLogic::VisibleWindow() const {
    std::lock_guard lock(m_PlayLock);
    return {m_ChipVisablePos, m_ChipDestoryPos};
}

int GameLogic::AppearNoteIndex() const {
    std::lock_guard lock(m_PlayLock);
    return appearNoteIndex;
}

float GameLogic::ScrollSpeedDrums() const {
    std::lock_guard lock(m_PlayLock);
    return scrollSpeedDrums;
}

float GameLogic::TargetScrollSpeedDrums() const {
    std::lock_guard lock(m_PlayLock);
    return targetScrollSpeedDrums;
}

std::vector<CChip*> GameLogic::WaitingChips() const {
    std::lock_guard lock(m_PlayLock);
    return blockPauseChipList ? *blockPauseChipList : std::vector<CChip*>{};
}
