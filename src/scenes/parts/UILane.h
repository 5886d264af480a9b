// The effect record of one open lane of a lane scene: the pad's hit animation ("Drum"), the lane's
// track light ("trackLight"), its hit sparks ("eff_mz") and, where the lane has them, its three
// judgement texts ("Judge/miss", "Judge/good", "Judge/perfect"). A child the layout lacks is
// reported once and its part of the effect is left out.
#pragma once

#include <array>

#include "game/Judge.h"

namespace engine {
class Animation;
class GameObject;
class ParticleSystem;
}  // namespace engine

class UILane {
public:
    // The track light is played once and stretched across the lane's width `w`.
    UILane(engine::GameObject& lane, float w, bool withJudgeTexts = true);

    // The pad's animation and the track light, from their starts.
    void PlayHit();
    // The judgement text of Miss, Good or Perfect from its start, the lane's other texts hidden;
    // nothing for None.
    void PlayJudge(Judge d);
    void PlayHitLight();

    engine::GameObject* self = nullptr;
    engine::GameObject* drum = nullptr;
    engine::Animation* drumHitAnim = nullptr;
    engine::Animation* trackLightEffect = nullptr;
    engine::ParticleSystem* hitLightEffect = nullptr;
    std::array<engine::Animation*, 3> m_Judge{};  // by Judge: miss, good, perfect
};
