// The wobble of the spline track in fever: nodes 2 to 4 of the spline on its object swing
// sideways on a sine wave of the play clock, node 3 also bobs up and down, and a node of the
// camera chain rolls with them. The amplitude eases up to Twist when fever starts and back to 0
// when it ends; at 0 the track lies as the layout has it.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <random>

#include "engine/GameObject.h"
#include "engine/tween/TweenHandle.h"

namespace engine {
class Spline;
}

class SpCtrl : public engine::Component {
public:
    // The nodes that swing; the spline needs one more after them.
    static constexpr size_t kFirstNode = 2;
    static constexpr size_t kNodes = 3;
    static constexpr size_t kBobNode = 3;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SpCtrl>(*this); }
    // Takes the spline of this object, and Twist and TwistRelax of the difficulty's entry of the
    // game configuration when there is one.
    void Awake() override;

    engine::GameObject* m_Camera1 = nullptr;  // the node that rolls
    engine::Spline* m_Spline = nullptr;
    float Twist = 2;
    float TwistRelax = 0.5f;
    float TwistSpeed = -0.1f;
    float _SineOffset = 0;
    float _SineScaleX = 5;
    float _SineScaleY = 0;  // the amplitude now
    glm::quat origRotation{1, 0, 0, 0};
    float m_Note3Y = 0;
    float m_Note3YSpeed = 0;
    engine::TweenHandle sineScaleYTween;

    // One step on the scaled play clock (it stands still in a pause).
    void _FixedUpdate();
    // Fever on: the amplitude eases to Twist over `duration` seconds with new random speeds; off:
    // back to 0. The amplitude runs on real time, in a pause too.
    void OnFever(bool fever, float duration);
    // The speeds' random choices (tests seed it).
    std::mt19937& Random() { return m_Random; }

private:
    float RandomSpeed(float low, float high);

    std::mt19937 m_Random{std::random_device{}()};
    bool m_Warned = false;
};
