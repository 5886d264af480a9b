// The drum logic's hit judgement and scoring: the chip a pad hit takes, its judgement and what it
// counts, the drum sound at once, and the hit's main-thread work, the versus hit message included.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "charts/EnumConverter.h"
#include "core/AppTime.h"
#include "core/Loom.h"
#include "engine/Log.h"
#include "game/GameLogic.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "game/HitJudgement.h"
#include "game/PKHitContent.h"
#include "game/RunServices.h"

using Kessaro::CChip;

// Turns a pad hit into a judgement, a score, a sound and a scene event. OnPadEvent fills a
// HitContext, then under m_PlayLock finds the nearest chip, judges it and freezes the outcome in a
// PadHit; with the lock released it plays the sound, and HandOver queues the rest for the main
// thread. Methods ending in Locked expect their caller to hold m_PlayLock. The generation read
// under that lock travels with the queued work, which is dropped when the logic is gone or has
// moved on to another generation.
template <typename F>
void GameLogic::QueueForStart(uint64_t generation, F&& work) {
    const std::weak_ptr<BaseGameLogic> weak = weak_from_this();
    Loom::QueueOnMainThread([weak, generation, work = std::forward<F>(work)]() mutable {
        const auto self = std::static_pointer_cast<GameLogic>(weak.lock());
        if (!self || self->m_Generation.load() != generation) return;
        work(*self);
    });
}

bool GameLogic::CheckStrictHH(const CChip& chip, EPad pad) const {
    return game::ChipBelongsToPad(chip.Channel, pad, m_Run->isStrictHH);
}

// A hit from any device is judged and scored, but only the current device's hit gets a sound, a
// scene event and a versus message. With a negative arrival_ms the present time is used instead.
void GameLogic::OnPadEvent(EInputDevice type, int playerId, EPad pad, double timeStamp_ms, int velocity,
                           double arrival_ms) {
    if (!game::IsDrumPad(pad)) {
        LogForeignPad(pad);
        return;
    }
    GameRun& run = *m_Run;
    HitContext context;
    context.playerId = playerId;
    context.pad = pad;
    // The play clock when the hit arrived, not at the last frame: a frame is longer than the
    // Perfect window on a slow machine.
    context.lasted_ms = run.PlayClockAt(arrival_ms >= 0 ? arrival_ms : AppTime::Now_ms());
    context.versus = run.isPK;
    const bool current = playerId == GameRun::m_CurrentDeviceID.load();
    PadHit result;
    {
        std::lock_guard lock(m_PlayLock);
        // The start this hit belongs to: a restart after the lock is released must not receive it.
        result.generation = m_Generation.load();
        // Set for every drum pad hit, even one that takes no chip: AutoPlayOneChipLocked reads
        // both to tell whether the player has left this pad.
        m_LaneHitTimer[PadIndex(pad)] = AppTime::UnscaleTime_ms();
        m_LaneHasMiss[PadIndex(pad)] = false;
        context.bgmOffset_ms = run.bgmOffset_ms.load();
        context.windows = GameRules::gameConfig()->Judge;
        result.chip = FindChipLocked(context);
        context.writing = run.isWriting;
        if (result.chip) JudgeChipLocked(context, *result.chip, result);
        // After judging, so that the totals copied into the event already include this hit.
        if (current) result.hit = SceneEventLocked(context, velocity, result);
    }

    // The sound first: it is what the player waits for.
    if (current) PlaySoundEffectImmediate(EInputDevice::Keyboard, result.chip, pad);
    HandOver(type, context, timeStamp_ms, current, result);
}

void GameLogic::LogForeignPad(EPad pad) {
    if (m_LoggedForeignPad.exchange(true)) return;
    engine::Log::Warning("A pad outside the drum kit reached the drum logic and was ignored: " +
                         std::to_string(static_cast<int>(pad)));
}

// Picks the unused chip nearest in time among those that fit the pad and lie within the hit
// window, or null if there is none. With candidates 30 ms early and 20 ms late, both inside the
// window, the second is taken.
CChip* GameLogic::FindChipLocked(const HitContext& context) const {
    const auto player = m_Run->GetPlayerData(context.playerId);
    CChip* chip = nullptr;
    float nearest = 0;
    for (CChip* candidate : visableChips) {
        // A used chip was judged already: a hit timed before the frame that missed it comes too late.
        if (candidate->IsUsed || !CheckStrictHH(*candidate, context.pad) ||
            (player && player->ContainsHitChip(candidate->Index)))
            continue;
        const double error =
            game::HitError_ms(context.lasted_ms, context.bgmOffset_ms, candidate->noteOnTime_ms);
        if (!game::IsWithinHitWindow(error, context.windows)) continue;
        const float distance = std::fabs(static_cast<float>(error));
        // Strictly nearer only: at equal distance the earlier chip of the list wins.
        if (!chip || distance < nearest) {
            chip = candidate;
            nearest = distance;
        }
    }
    return chip;
}

// Records the hit first, then works out accuracy, judgement, score and gauge. While writing,
// accuracy, score and gauge are left alone, but the judgement is still made.
void GameLogic::JudgeChipLocked(const HitContext& context, CChip& chip, PadHit& result) {
    GameRun& run = *m_Run;
    run.AddHitChip(context.playerId, chip.Index);
    const double error = game::HitError_ms(context.lasted_ms, context.bgmOffset_ms, chip.noteOnTime_ms);
    if (!context.writing) {
        run.CalcAccurate(context.playerId, chip, static_cast<float>(error));
        run.CalcStable(context.playerId, static_cast<float>(error));
    }
    result.judge = game::JudgeHit(error, context.windows);
    // With several players the others can still hit it, and it counts a Miss for them.
    if (run.m_DeviceNumber == 1) chip.IsUsed = true;
    if (!context.writing) {
        // The fever state is read before CalcPowerLocked adds this hit's gain, so a hit is scored
        // by the fever it was played in.
        CalculatePlayerScoreLocked(context.playerId, chip, result.judge, m_Gauge.isFever);
        result.change = CalcPowerLocked(PowerGauge::GainOf(result.judge));
    }
    if (run.isBlockPause && !context.versus) {
        PruneWaitingLocked();
        // True also when there is no waiting list; ResumeIfWaitDone checks again on the main
        // thread, where a new wait may have begun by then.
        result.resume = !blockPauseChipList || blockPauseChipList->empty();
    }
    result.chipIndex = chip.Index;
}

HitEvent GameLogic::SceneEventLocked(const HitContext& context, int velocity, const PadHit& result) {
    HitEvent hit = TotalsEventLocked();
    hit.m_IsHit = result.chip != nullptr;
    hit.m_Chip = result.chip;
    hit.m_Pad = context.pad;
    hit.m_Judge = result.judge;
    hit.m_Velocity = velocity;
    if (context.writing) {
        // While writing, the event carries a new chip instead of the one found. writeChipList gets
        // a bare pointer and m_RecordedChips the ownership; moving the unique_ptr does not move
        // the chip, so the pointers stay valid as that vector grows.
        auto recorded = std::make_unique<CChip>(EnumConverter::EchannelFromPad(context.pad));
        // Cut to whole milliseconds toward zero: 1234.9 becomes 1234.
        recorded->noteOnTime_ms = static_cast<int>(std::trunc(context.lasted_ms));
        hit.m_Chip = recorded.get();
        hit.m_Judge = Judge::Perfect;
        writeChipList.Push(recorded.get());
        m_RecordedChips.push_back(std::move(recorded));
    }
    return hit;
}

// Runs without the play lock, working from the frozen result. The pieces are queued in a fixed
// order: gauge, resume, scene hit.
void GameLogic::HandOver(EInputDevice type, const HitContext& context, double timeStamp_ms, bool current,
                         const PadHit& result) {
    if (result.change != PowerGauge::EChange::None) {
        HitWork work;
        work.kind = HitWork::Kind::GaugeChange;
        work.change = result.change;
        QueueHitWork(result.generation, std::move(work));
    }
    if (result.resume) {
        HitWork work;
        work.kind = HitWork::Kind::ResumeIfWaitDone;
        QueueHitWork(result.generation, std::move(work));
    }
    if (!current) return;
    HitWork sceneHit;
    sceneHit.kind = HitWork::Kind::SceneHit;
    sceneHit.type = type;
    sceneHit.hit = result.hit;
    QueueHitWork(result.generation, std::move(sceneHit));
    if (!context.versus) return;
    PKHitContent content;
    content.hit = result.chip != nullptr;
    content.idx = result.chipIndex;
    content.pad = context.pad;
    content.dec = result.judge;
    // From the event, not the live player, so the message matches this hit even if others follow
    // before it is sent.
    content.combo = result.hit.m_Combo;
    content.score = result.hit.m_Score;
    content.time_ms = timeStamp_ms;
    QueueForStart(result.generation, [content](GameLogic&) { RunServices::Online().VSSendEvent(content); });
}

// A hit without a chip still sounds: it passes -1 instead of a chip's number, with the channel
// derived from the pad.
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
    // Taken before the run's scoring below, so the gauge sees the combo this judgement met; -1
    // when there is no current player.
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
