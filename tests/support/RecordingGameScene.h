// A drum-lane scene for tests: the null scene of the factory number it stands for, recording every
// call it gets with its arguments, and the scene seam that gives drum runs such a scene.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/IRunScenes.h"
#include "game/NullGameScene.h"

namespace testsupport {

class RecordingGameScene : public NullGameScene {
public:
    struct Call {
        std::string op;          // the operation's name
        int chip = -1;           // the chip's index in the song's list
        std::vector<int> chips;  // CreateEffects
        bool flag = false;       // On3D, OnTest, Flip; the fever of OnChangeGameViewMode
        GameViewMode mode = GameViewMode::Game;
        float duration_s = 0;
        std::string text;  // LoadSkin: "skin|key"
        EInputDevice device = EInputDevice::Unknown;
        std::optional<HitEvent> hit;

        Call& Flag(bool value) {
            flag = value;
            return *this;
        }
    };

    explicit RecordingGameScene(int sceneNumber = 3) : NullGameScene(sceneNumber) {}

    // Safe from any thread (a fever start may call from an input thread).
    std::vector<Call> Calls() const;
    std::vector<std::string> Ops() const;
    int Count(std::string_view op) const;
    void ClearCalls();

    void Init(BaseGameLogic* logic) override;
    void Show() override { Record(Named("Show")); }
    void Hide() override { Record(Named("Hide")); }
    void Destroy() override { Record(Named("Destroy")); }
    void _FixedUpdate() override { Record(Named("_FixedUpdate")); }
    void _Update() override { Record(Named("_Update")); }
    void On3D(bool perspective) override { Record(Named("On3D").Flag(perspective)); }
    void OnShowMask() override { Record(Named("OnShowMask")); }
    void OnTest(bool value) override { Record(Named("OnTest").Flag(value)); }
    engine::Task LoadSkin(std::string skinName, std::string keyNumber) override;
    void ComeDown() override { Record(Named("ComeDown")); }

    void CreateChipGameObject(Kessaro::CChip& chip) override;
    void MoveChipGameObject(Kessaro::CChip& chip) override;
    void DestoryChipGameObject(Kessaro::CChip& chip) override;
    void ResetAllChipsGameObjectPos() override { Record(Named("ResetAllChipsGameObjectPos")); }
    void DestoryAllChipsGameObject() override { Record(Named("DestoryAllChipsGameObject")); }
    void CreateEffects(const std::vector<Kessaro::CChip*>& fillIns) override;
    void PlayEffect(Kessaro::CChip& chip) override;
    void Flip(bool flip) override { Record(Named("Flip").Flag(flip)); }
    void OnChangeGameViewMode(GameViewMode mode, bool fever, float duration_s) override;
    void OnHitEvent(EInputDevice type, HitEvent hit) override;

private:
    static Call Named(std::string op) {
        Call call;
        call.op = std::move(op);
        return call;
    }
    static Call ChipCall(std::string op, const Kessaro::CChip& chip);
    void Record(Call call);

    mutable std::mutex m_Lock;
    std::vector<Call> m_Calls;
};

// Gives every drum run a RecordingGameScene of its scene number (install with RunServices::Install).
class RecordingRunScenes : public IRunScenes {
public:
    BaseGameScene* CreateLaneScene(int number, engine::GameObject& root) override;
};

}  // namespace testsupport
