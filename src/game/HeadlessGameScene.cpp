// The recording scene: each call becomes one entry, in call order.
#include "game/HeadlessGameScene.h"

#include <algorithm>

#include "charts/CChip.h"
#include "game/BaseGameLogic.h"
#include "game/GameRun.h"

// Keeps a list of the scene calls it receives instead of drawing anything. The scene methods build
// an entry and pass it to Record, which appends it under the lock. Calls, Ops and Count take the
// same lock and return copies or a number, so a reader never holds a reference into a list that is
// still growing.
std::vector<HeadlessGameScene::Call> HeadlessGameScene::Calls() const {
    std::lock_guard lock(m_Lock);
    return m_Calls;
}

std::vector<std::string> HeadlessGameScene::Ops() const {
    std::lock_guard lock(m_Lock);
    std::vector<std::string> ops;
    ops.reserve(m_Calls.size());
    for (const auto& call : m_Calls) ops.push_back(call.op);
    return ops;
}

int HeadlessGameScene::Count(std::string_view op) const {
    std::lock_guard lock(m_Lock);
    return static_cast<int>(
        std::count_if(m_Calls.begin(), m_Calls.end(), [op](const Call& call) { return call.op == op; }));
}

void HeadlessGameScene::ClearCalls() {
    std::lock_guard lock(m_Lock);
    m_Calls.clear();
}

void HeadlessGameScene::Record(Call call) {
    std::lock_guard lock(m_Lock);
    m_Calls.push_back(std::move(call));
}

// Stores the chip's index rather than its address, so this part of the entry stays readable after
// the chip is gone.
HeadlessGameScene::Call HeadlessGameScene::ChipCall(std::string op, const Kessaro::CChip& chip) {
    Call call = Named(std::move(op));
    call.chip = chip.Index;
    return call;
}

void HeadlessGameScene::Init(BaseGameLogic* logic) {
    BaseGameScene::Init(logic);
    // Without a logic or a run, openLanes keeps the value it had.
    if (logic && logic->m_Run) openLanes = logic->m_Run->openLanes;
    Record(Named("Init"));
}

engine::Task HeadlessGameScene::LoadSkin(std::string skinName, std::string keyNumber) {
    Call call = Named("LoadSkin");
    // Both arguments share one text field: skin "Default" with key number "8" is recorded as
    // "Default|8".
    call.text = skinName + "|" + keyNumber;
    Record(std::move(call));
    // The entry is written before this wait, so it is in the list while the caller is still
    // waiting for the load.
    co_await engine::NextFrame();
}

void HeadlessGameScene::CreateChipGameObject(Kessaro::CChip& chip) {
    Record(ChipCall("CreateChipGameObject", chip));
}

void HeadlessGameScene::MoveChipGameObject(Kessaro::CChip& chip) {
    Record(ChipCall("MoveChipGameObject", chip));
}

void HeadlessGameScene::DestoryChipGameObject(Kessaro::CChip& chip) {
    Record(ChipCall("DestoryChipGameObject", chip));
}

void HeadlessGameScene::CreateEffects(const std::vector<Kessaro::CChip*>& fillIns) {
    Call call = Named("CreateEffects");
    for (const auto* chip : fillIns) {
        // Null entries are skipped, so the recorded list can be shorter than the one passed in.
        if (chip) call.chips.push_back(chip->Index);
    }
    Record(std::move(call));
}

void HeadlessGameScene::PlayEffect(Kessaro::CChip& chip) { Record(ChipCall("PlayEffect", chip)); }

void HeadlessGameScene::OnChangeGameViewMode(GameViewMode mode, bool fever, float duration_s) {
    Call call = Named("OnChangeGameViewMode");
    call.flag = fever;
    call.mode = mode;
    call.duration_s = duration_s;
    Record(std::move(call));
}

void HeadlessGameScene::OnHitEvent(EInputDevice type, HitEvent hit) {
    Call call = Named("OnHitEvent");
    // -1 marks a hit that matched no chip.
    call.chip = hit.m_Chip ? hit.m_Chip->Index : -1;
    call.device = type;
    // The copied hit still carries the chip pointer, which is valid only while its run lives; the
    // index above has no such limit.
    call.hit = hit;
    Record(std::move(call));
}
