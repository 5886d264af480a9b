// Moves an object from where it is to a target along a parabola in the x-y plane: x runs linearly
// with the tween's factor, y bulges by q/4 at the middle (above the straight line for q > 0), z is
// held at 0. Thrown hit chips fly into the score icons with it.
#pragma once

#include <any>
#include <glm/vec3.hpp>

#include "engine/tween/TweenComponent.h"

class TweenCurve : public engine::TweenComponent {
public:
    // The tween on `go` (added or reused), from its current position to `pos`; `para` comes back
    // to the finish listeners. A duration of 0 or less puts the object at the end at once.
    static TweenCurve& Begin(engine::GameObject& go, float duration, const glm::vec3& pos, float q = 0,
                             std::any para = {});

    glm::vec3 from{0};
    glm::vec3 to{0};
    float q = 0;
    bool worldSpace = false;

    // The object's world or local position, as worldSpace says.
    glm::vec3 value() const;
    void SetValue(const glm::vec3& v);
    glm::vec3 position() const { return value(); }
    void SetPosition(const glm::vec3& v) { SetValue(v); }
    engine::Transform& cachedTransform() const { return transform(); }

    void SetStartToCurrentValue() override { from = value(); }
    void SetEndToCurrentValue() override { to = value(); }
    void SetCurrentValueToStart() { SetValue(from); }
    void SetCurrentValueToEnd() { SetValue(to); }

    // The point at factor t.
    static glm::vec3 At(const glm::vec3& from, const glm::vec3& to, float q, float t);

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TweenCurve>(*this); }

protected:
    void OnUpdate(float factor, bool isFinished) override;
};
