// The drum play logic's life cycle: set-up and panels, the reset at every start, pause and stop, the
// in-game controls it answers, and the read-outs of its play state. The scheduler, the judgement,
// the hits' main-thread work and the gauge have files of their own beside this one.
#include "game/GameLogic.h"

#include <optional>
#include <string>
#include <vector>

#include "charts/EnumConverter.h"
#include "core/AppServices.h"
#include "core/Language.h"
#include "engine/Log.h"
#include "game/BaseGameScene.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "game/GameRunConfig.h"
#include "game/RunServices.h"
#include "game/RunSettlement.h"

using Kessaro::CChip;
using Kessaro::EChannel;

namespace {

// The setting is clamped first and then raised by one, so a clamped setting of 0 still scrolls at
// SCROLL_FACTOR, and one of 2 gives three times that. Init and SetScrollSpeed both convert here,
// which keeps current and target speed on one scale.
float ScrollSpeedOf(float setting) {
    return (GameRunConfig::ClampScrollSpeed(setting) + 1.0f) * GameRun::SCROLL_FACTOR;
}

}  // namespace

GameLogic::GameLogic(GameRun& run) : BaseGameLogic(&run) {
    // With a last hit at -5000 ms, a pad at play time 1 ms has been idle for 5001 ms, just over
    // kAutoPlayIdle_ms. Together with the miss flag set below, an untouched pad meets both
    // conditions for auto play from the beginning.
    m_LaneHitTimer.fill(kNeverHit_ms);
    m_LaneHasMiss.fill(true);
    m_Effects.reserve(256);
}

GameLogic::~GameLogic() = default;

// --- Set-up and panels

void GameLogic::Init(engine::Component* view, float scrollSpeed) {
    // The cast gives null for a view of another kind, and the scene calls in this file then do
    // nothing. A null view ends the same way but is not logged.
    m_Scene = dynamic_cast<BaseGameScene*>(view);
    if (view && !m_Scene) engine::Log::Error("The drum play logic needs a drum-lane scene");
    std::lock_guard lock(m_PlayLock);
    // Current and target speed start equal, so a new view does not ease in. SetScrollSpeed later
    // moves the target alone.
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
    // The pointer is cleared before the scene is torn down, so a call that comes back here
    // meanwhile, or a second Destroy, finds no scene.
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
    // The reset comes first: it removes the scene's old chips and resets the gauge, so the view
    // can change without fever.
    InitGameStartData();
    if (m_Scene) m_Scene->OnChangeGameViewMode(m_Run->gameViewMode, false, kQuickChange_s);
}

// Rebuilds the play state under the lock and only collects the fill-ins, first picture and music
// flag there. The screens and the scene are called after the lock is released, because the mutex
// is not recursive and a read-out such as IsFever would block on it.
void GameLogic::InitGameStartData() {
    GameRun& run = *m_Run;
    std::vector<CChip*> fillIns;
    std::optional<std::string> firstPicture;
    bool hasMusic = false;
    {
        std::lock_guard lock(m_PlayLock);
        // Raised under the lock, so work queued by an earlier start no longer matches. Such work
        // may point at recorded chips, which are freed a few lines below.
        m_Generation.fetch_add(1);
        const auto& window = m_ChipVisibleRange[run.isTouch ? kTouchWindow : kNormalWindow];
        m_ChipVisablePos = window[0];
        m_ChipDestoryPos = window[1];

        appearNoteIndex = appearNoteIndexDTX = appearNoteIndexWrite = 0;
        writeChipList.Clear();
        m_RecordedChips.clear();
        visableChips.clear();
        // This points at an entry of m_ChipOfPlayPos, so it must not outlast the clearing of that
        // map below.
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

        // A negative endBar means the whole song is played. With bars 4 to 8 chosen, drum chips in
        // bars 3 and 9 are marked used at once, while those in 4 and 8 stay playable. Music chips
        // are not affected.
        const bool section = run.endBar >= 0;
        bool pictureShown = false;
        int drumChips = 0;
        auto& chips = run.songFile.listChip;
        m_SongChips.chips.reserve(chips.size());
        m_SongChips.marks.reserve(chips.size());
        m_InView.reserve(chips.size());
        for (size_t i = 0; i < chips.size(); ++i) {
            CChip& chip = *chips[i];
            // Every chip goes in, bar and beat lines too, so a position in m_SongChips equals the
            // chip's Index and its place in the song's list.
            m_SongChips.Push(&chip);
            chip.Index = static_cast<int>(i);
            chip.IsUsed = section && (chip.BarNumber < run.startBar || chip.BarNumber > run.endBar) &&
                          chip.IsDrumsVisableChip();
            chip.IsHit = false;
            chip.IsFlying = false;
            if (IsLine(chip)) continue;
            if (chip.Channel == EChannel::BGM) {
                // The music chips are in both lists, so the music is also scheduled in write mode.
                writeChipList.Push(&chip);
                hasMusic = true;
            } else if (chip.Channel == EChannel::BGALayer1 && !pictureShown) {
                pictureShown = true;
                // The first picture chip is spent here because its picture is set right after the
                // lock is released. If its number is not in m_BGAList no picture is set, and later
                // picture chips are still left to their own time.
                chip.IsUsed = true;
                const auto picture = run.m_BGAList.find(chip.Number);
                if (picture != run.m_BGAList.end()) firstPicture = picture->second;
            } else if (chip.IsDrumsVisableChip()) {
                // Chips sharing a play position are grouped whatever their lane, while the count
                // passed to ResetPlayerData takes open lanes only.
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
    // A song without music only brings up a message; the start carries on.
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
            // Used once: a later pause without a new request must not wait for these chips.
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
        // The shown marks and the visible list describe the same chips, so they are emptied under
        // one lock. The scene's objects follow once it is released.
        ForgetShownLocked();
        visableChips.clear();
    }
    if (m_Scene) m_Scene->OnChangeGameViewMode(m_Run->gameViewMode, false, kQuickChange_s);
    RunServices::Screens().VideoStop();
    if (m_Scene) m_Scene->DestoryAllChipsGameObject();
}

void GameLogic::Settlement() { RunSettlement::Settle(*m_Run, isAutoFullCombo); }
// --- Controls

void GameLogic::Flip(bool flip) {
    if (m_Scene && m_Scene->IsSplineLaneScene()) return;
    m_Run->isFlip = flip;
    {
        // The lock ends before the scene is called, since a scene that reads VisibleWindow takes
        // it again.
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
    // The two lists show different chips, so the scene's objects, the shown marks and the visible
    // list are all dropped before the switch.
    if (m_Scene) m_Scene->DestoryAllChipsGameObject();
    std::lock_guard lock(m_PlayLock);
    ForgetShownLocked();
    visableChips.clear();
    // Each list keeps its own index: leaving the song at 120 stores 120 and loads the write index,
    // and coming back restores 120. The check on listChip keeps a repeated call from storing one
    // list's index as the other's.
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
        // IsFever takes the play-state lock, so this must not be called with it held.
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

bool GameLogic::IsLine(const CChip& chip) {
    return chip.Channel == EChannel::BarLine || chip.Channel == EChannel::BeatLine;
}

// Takes no lock itself, so the caller guards m_OpenLane. A lane outside the table counts as
// closed.
bool GameLogic::IsLaneOpen(ELane lane) const {
    const int l = static_cast<int>(lane);
    return l >= 0 && l < static_cast<int>(m_OpenLane.size()) && m_OpenLane[static_cast<size_t>(l)];
}

void GameLogic::SetWindowLocked(bool flipped) {
    const auto& window = m_ChipVisibleRange[flipped ? kFlippedWindow : kNormalWindow];
    m_ChipVisablePos = window[0];
    m_ChipDestoryPos = window[1];
}

void GameLogic::ForgetShownLocked() {
    for (ScheduledList* list : {&m_SongChips, &writeChipList}) {
        // Only the shown bit goes: a mark of 3 (shown and removed) becomes 2, so a removed chip
        // stays removed.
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
    // The list is a copy, but its pointers are not: a recorded chip among them lives only until
    // the next start.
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
