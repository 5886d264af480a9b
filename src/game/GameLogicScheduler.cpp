// The drum logic's chip scheduler: every frame it places the chips of the scheduled list, decides
// under the play-state lock what the place of each chip in view means for the scene, the sound, the
// video and the run, and carries the decisions out once the lock is released.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "charts/CChipExtension.h"
#include "charts/EnumConverter.h"
#include "core/AppTime.h"
#include "core/SocketDebug.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/io/PathResolver.h"
#include "game/BaseGameScene.h"
#include "game/GameLogic.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "game/HitJudgement.h"
#include "game/RunServices.h"

using Kessaro::CChip;
using Kessaro::CChipExtension;
using Kessaro::EChannel;

// Moves the chips each frame and acts on those that reach the bar, are missed or leave the view.
// _Update runs PlaceChips, which works out distances and collects the indices in view in m_InView;
// ScheduleLocked then updates the play state under m_PlayLock and records the outside work through
// AddEffect; RunEffects carries that out in recorded order after the lock is released. The list's
// marks keep a chip from being shown or removed twice, IsUsed keeps it from being acted on twice,
// and appearNoteIndex skips the leading chips already removed.
GameLogic::Effect& GameLogic::AddEffect(Effect::Kind kind, CChip* chip, double time_ms, int number,
                                        int bgmOffset_ms) {
    // The returned reference is good only until the next effect is added, which may move the
    // stored ones; AutoPlayOneChipLocked fills in the hit at once.
    Effect& e = m_Effects.emplace_back();
    e.kind = kind;
    e.chip = chip;
    e.time_ms = time_ms;
    // Its meaning depends on the kind: a lane for ChipFeed, a position for WaitForInput, a cast
    // EChange for GaugeChange, and a chart number for music, pictures and videos.
    e.number = number;
    e.bgmOffset_ms = bgmOffset_ms;
    return e;
}

void GameLogic::_Update() {
    if (m_Scene) m_Scene->_Update();
    const double lasted = m_Run->LastedTime_ms.load();
    auto* runtime = engine::Runtime::TryCurrent();
    const float easeStep =
        kScrollEasePerSecond * static_cast<float>(runtime ? runtime->Loop().DeltaTime() : 0.0);
    // Only this thread changes the song's list, its marks and the chips' distances, so the walk over
    // the rest of the list takes no lock and a hit waits only for the chips in view. The write list
    // grows with hits: its walk takes the lock.
    const bool songList = listChip == &m_SongChips;
    if (songList) PlaceChips(lasted);
    {
        const auto since = std::chrono::steady_clock::now();
        std::lock_guard lock(m_PlayLock);
        if (!songList) PlaceChips(lasted);
        ScheduleLocked(lasted);
        // The scroll speed eases toward its target, for the next frame.
        const float gap = targetScrollSpeedDrums - scrollSpeedDrums;
        // Snaps to the target when the rest is within one step, so it cannot overshoot and swing:
        // with a step of 0.1, a gap of 0.25 is closed as 0.1, 0.1 and the last 0.05.
        scrollSpeedDrums = std::fabs(gap) <= easeStep ? targetScrollSpeedDrums
                                                      : scrollSpeedDrums + (gap > 0 ? easeStep : -easeStep);
        m_LastLockHold_ms.store(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count(),
            std::memory_order_relaxed);
    }
    RunEffects();
}

// The walk does not stop at the first chip that is too far off, since distance need not follow
// list order. The song list is walked without the lock, so nothing added here may touch state that
// hits change.
void GameLogic::PlaceChips(double lastedTime_ms) {
    const ScheduledList& list = *listChip;
    const float lasted = static_cast<float>(lastedTime_ms);
    m_InView.clear();
    for (size_t i = static_cast<size_t>(appearNoteIndex); i < list.chips.size(); ++i) {
        if (list.marks[i] & kRemoved) continue;
        CChip& chip = *list.chips[i];
        CChipExtension::CalcDistanceFromBar(chip, lasted, scrollSpeedDrums);
        if (chip.DistanceFromBar > m_ChipVisablePos) continue;
        m_InView.push_back(static_cast<uint32_t>(i));
    }
}

// A chip's distance falls as it nears the bar: above 0 it is on its way, at 0 or below it is due,
// and below m_ChipDestoryPos it is taken out of play. Work done at the bar marks the chip used, so
// later frames pass over it.
void GameLogic::ScheduleLocked(double lastedTime_ms) {
    GameRun& run = *m_Run;
    ScheduledList& list = *listChip;
    const bool waitForInput = run.isBlockPause && !run.isPK;
    const bool writing = run.isWriting;
    const int bgmOffset = run.bgmOffset_ms.load();
    const auto windows = GameRules::gameConfig()->Judge;
    bool removedAny = false;

    for (const uint32_t i : m_InView) {
        CChip& chip = *list.chips[i];
        const float d = chip.DistanceFromBar;

        if (d < m_ChipDestoryPos) {
            // Chips do not all pass in list order (offsets of clicks and music): each is removed
            // once, by its own mark.
            list.marks[i] |= kRemoved;
            removedAny = true;
            // A long frame can carry a chip past both limits at once, so what was due at the bar
            // is made up for here: music starts, a drum chip on an open lane counts as missed, a
            // movie starts late.
            if (chip.Channel == EChannel::BGM && !chip.IsUsed) {
                StartMusicLocked(chip, lastedTime_ms);
            } else if (chip.IsDrumsVisableChip() && !chip.IsUsed) {
                chip.IsUsed = true;
                if (IsLaneOpen(EnumConverter::LaneFromChannel(chip.Channel))) {
                    CalculatePlayerScoreLocked(-1, chip, Judge::Miss, false);
                }
            } else if (chip.Channel == EChannel::Movie && !chip.IsUsed) {
                chip.IsUsed = true;
                // Starts the movie as far in as it is late: a chip at 1000 ms met at 1400 ms
                // starts at 400 ms.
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
            // The mark makes this happen once. CreateChip is recorded before MoveChip, so the
            // scene is told of the chip before it has to move it, and from here on FindChipLocked
            // can match a hit to it.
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
                    // Lets auto play take the pad over at a later chip, if the player also stays
                    // idle.
                    m_LaneHasMiss[PadIndex(EnumConverter::EPadFromChannel(chip.Channel))] = true;
                    chip.IsUsed = true;
                    if (!writing) {
                        run.CalcAccurate(-1, chip, static_cast<float>(late));
                        CalculatePlayerScoreLocked(-1, chip, Judge::Miss, false);
                    }
                }
            } else if (std::fabs(lastedTime_ms - chip.noteOnTime_ms) > kWaitForInputLate_ms) {
                // When waiting for input, a due chip is not missed by time here; once it is far
                // enough from its time, the run is asked to pause at the chip's position.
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
            // With a section starting at 5000 ms, a movie chip at 4000 ms is used up without
            // playing, and one at 5000 ms plays.
            if (run.SectionStartPosition_ms <= chip.noteOnTime_ms) {
                AddEffect(Effect::Kind::PlayVideo, &chip, 0, chip.NumberInternal);
            }
        }
    }

    if (!removedAny) return;
    // Only an unbroken run of removed chips is passed: from index 5, with 5, 6 and 8 removed, it
    // stops at 7, and PlaceChips skips 8 by its mark until 7 goes too.
    while (static_cast<size_t>(appearNoteIndex) < list.chips.size() &&
           (list.marks[static_cast<size_t>(appearNoteIndex)] & kRemoved)) {
        ++appearNoteIndex;
    }
    // The end of the song: every chip of the list has passed.
    if (static_cast<size_t>(appearNoteIndex) == list.chips.size() && run.isEnableEndGame) run.isEnd = true;
}

// Marks the chip used, so the music is started once, whether the chip is met at the bar or already
// out of view. The clock and the offset are stored with the effect, so playback gets the values
// this frame was decided on.
void GameLogic::StartMusicLocked(CChip& chip, double lastedTime_ms) {
    chip.IsUsed = true;
    AddEffect(Effect::Kind::PlayBgm, &chip, lastedTime_ms, chip.NumberInternal, m_Run->bgmOffset_ms.load());
}

// Returns true when the chip was played for the player. A real hit on the pad clears its miss mark
// and renews its timer, which hands the pad back.
bool GameLogic::AutoPlayOneChipLocked(CChip& chip) {
    // The robot's switch plays its runs whole, whatever the run's own auto play says.
    if (!m_Run->isAutoPlay && !isAutoFullCombo) return false;
    const EPad pad = EnumConverter::EPadFromChannel(chip.Channel);
    if (!game::IsDrumPad(pad)) return false;
    const size_t p = PadIndex(pad);
    // A pad is taken over only when idle for a while and it has let a chip pass.
    if (!(AppTime::UnscaleTime_ms() - m_LaneHitTimer[p] > kAutoPlayIdle_ms && m_LaneHasMiss[p])) return false;

    chip.IsUsed = true;
    if (!m_Run->isMute) AddEffect(Effect::Kind::DrumSound, &chip);
    AddEffect(Effect::Kind::DestroyChip, &chip);
    // Plain auto play shows and sounds the chip but leaves score and gauge alone; only the robot's
    // switch earns them.
    if (isAutoFullCombo) {
        CalculatePlayerScoreLocked(-1, chip, Judge::Perfect, m_Gauge.isFever);
        const auto change = CalcPowerLocked(PowerGauge::kPerfectGain);
        if (change != PowerGauge::EChange::None) {
            AddEffect(Effect::Kind::GaugeChange, nullptr, 0, static_cast<int>(change));
        }
    }
    HitEvent hit = TotalsEventLocked();
    // Tells the scene that no player struck this chip, although the judgement it carries is
    // Perfect.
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
    // A pause is held back until the effects have run, and is asked for at most once a frame.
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
    // The error_code form reports a failed lookup as false instead of throwing, so a missing file
    // just means no movie.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return;
    RunServices::Screens().VideoPlay(path->string(), start_ms / 1000.0);
}

void GameLogic::RemoveFromVisibleLocked(CChip* chip) {
    const auto it = std::find(visableChips.begin(), visableChips.end(), chip);
    // erase keeps the order of the rest, which FindChipLocked relies on when two chips are equally
    // near.
    if (it != visableChips.end()) visableChips.erase(it);
}
