// The recording scene: each call becomes one entry, in call order.
#include "support/RecordingGameScene.h"

#include <algorithm>

#include "charts/CChip.h"
#include "engine/GameObject.h"

namespace testsupport {

// Keeps a list of Call entries that a test reads back after driving a lane scene. An override
// builds its entry with Named or ChipCall, fills in the arguments it was given and passes it to
// Record, the one place that appends. Record, ClearCalls and the readers take the same mutex, so
// calls may arrive on several threads. The readers return copies or a count, so a result stays
// valid while more calls come in.
std::vector<RecordingGameScene::Call> RecordingGameScene::Calls() const {
    std::lock_guard lock(m_Lock);
    return m_Calls;
}

std::vector<std::string> RecordingGameScene::Ops() const {
    std::lock_guard lock(m_Lock);
    std::vector<std::string> ops;
    ops.reserve(m_Calls.size());
    for (const auto& call : m_Calls) ops.push_back(call.op);
    return ops;
}

int RecordingGameScene::Count(std::string_view op) const {
    std::lock_guard lock(m_Lock);
    return static_cast<int>(
        std::count_if(m_Calls.begin(), m_Calls.end(), [op](const Call& call) { return call.op == op; }));
}

void RecordingGameScene::ClearCalls() {
    std::lock_guard lock(m_Lock);
    m_Calls.clear();
}

void RecordingGameScene::Record(Call call) {
    std::lock_guard lock(m_Lock);
    m_Calls.push_back(std::move(call));
}

// Stores the chip's Index instead of a pointer, so the entry can be read after the chip is gone.
RecordingGameScene::Call RecordingGameScene::ChipCall(std::string op, const Kessaro::CChip& chip) {
    Call call = Named(std::move(op));
    call.chip = chip.Index;
    return call;
}

// The one scene override that also runs the null scene's own version; the others only record.
void RecordingGameScene::Init(BaseGameLogic* logic) {
    NullGameScene::Init(logic);
    Record(Named("Init"));
}

engine::Task RecordingGameScene::LoadSkin(std::string skinName, std::string keyNumber) {
    Call call = Named("LoadSkin");
    call.text = skinName + "|" + keyNumber;
    Record(std::move(call));
    // The entry is recorded before this wait, so it is in the list while the caller still waits
    // for the skin.
    co_await engine::NextFrame();
}

void RecordingGameScene::CreateChipGameObject(Kessaro::CChip& chip) {
    Record(ChipCall("CreateChipGameObject", chip));
}

void RecordingGameScene::MoveChipGameObject(Kessaro::CChip& chip) {
    Record(ChipCall("MoveChipGameObject", chip));
}

void RecordingGameScene::DestoryChipGameObject(Kessaro::CChip& chip) {
    Record(ChipCall("DestoryChipGameObject", chip));
}

void RecordingGameScene::CreateEffects(const std::vector<Kessaro::CChip*>& fillIns) {
    Call call = Named("CreateEffects");
    for (const auto* chip : fillIns) {
        // Null chips are skipped, so the list may be shorter than fillIns: chip 4, null, chip 9
        // gives {4, 9}.
        if (chip) call.chips.push_back(chip->Index);
    }
    Record(std::move(call));
}

void RecordingGameScene::PlayEffect(Kessaro::CChip& chip) { Record(ChipCall("PlayEffect", chip)); }

void RecordingGameScene::OnChangeGameViewMode(GameViewMode mode, bool fever, float duration_s) {
    Call call = Named("OnChangeGameViewMode");
    call.flag = fever;
    call.mode = mode;
    call.duration_s = duration_s;
    Record(std::move(call));
}

void RecordingGameScene::OnHitEvent(EInputDevice type, HitEvent hit) {
    Call call = Named("OnHitEvent");
    // A hit that found no chip is stored as -1, the same as the default of Call::chip.
    call.chip = hit.m_Chip ? hit.m_Chip->Index : -1;
    call.device = type;
    call.hit = hit;
    Record(std::move(call));
}

BaseGameScene* RecordingRunScenes::CreateLaneScene(int number, engine::GameObject& root) {
    return &root.AddComponent<RecordingGameScene>(number);
}

}  // namespace testsupport
