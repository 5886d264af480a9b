// The tween kinds the scenes and screens start: a value through a setter, local position (or one
// axis of it), world position, local rotation to Euler angles, scale, a rectangle's size and
// anchored position, colour and alpha, and a camera's field of view. Each returns a handle for
// delay, easing, loops, completion and kill.
#pragma once

#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/Color.h"
#include "engine/tween/TweenManager.h"

namespace engine {

class Camera;
class GameObject;
class IColorTarget;
class RectTransform;
class Transform;

enum class TweenProperty {
    Value = 1,
    LocalPosition,
    LocalPositionX,
    LocalPositionY,
    LocalPositionZ,
    Position,
    LocalRotation,
    LocalScale,
    SizeDelta,
    AnchoredPosition,
    Color,
    Alpha,
    FieldOfView,
};

class Tween {
public:
    // `key` and `owner` are optional: with a key, a later value tween of the same key replaces
    // this one; with an owner it ends when the owner is destroyed.
    static TweenHandle Value(GameObject* owner, float from, float to, float duration,
                             std::function<void(float)> setter, const void* key = nullptr);
    static TweenHandle MoveLocal(Transform& t, const glm::vec3& to, float duration);
    // axis 0, 1, 2: x, y, z; the other two are left alone.
    static TweenHandle MoveLocalAxis(Transform& t, int axis, float to, float duration);
    static TweenHandle Move(Transform& t, const glm::vec3& to, float duration);
    // Spherical, the shorter way round, to the rotation of the Euler angles (degrees).
    static TweenHandle RotateLocal(Transform& t, const glm::vec3& eulerTo, float duration);
    static TweenHandle Scale(Transform& t, const glm::vec3& to, float duration);
    static TweenHandle Size(RectTransform& r, const glm::vec2& to, float duration);
    static TweenHandle AnchorPos(RectTransform& r, const glm::vec2& to, float duration);
    static TweenHandle ColorTo(IColorTarget& target, GameObject& owner, const engine::Color& to,
                               float duration);
    static TweenHandle Alpha(IColorTarget& target, GameObject& owner, float to, float duration);
    static TweenHandle FieldOfView(Camera& camera, float to, float duration);
};

}  // namespace engine
