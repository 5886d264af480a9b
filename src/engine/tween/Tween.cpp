// The tween kinds: each keeps its subject and its start and end values in its TweenManager::Spec
// and goes through a plain function pair, so that starting one allocates nothing.
#include "engine/tween/Tween.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/Runtime.h"
#include "engine/canvas/RectTransform.h"
#include "engine/render/IColorTarget.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Rotation.h"

namespace engine {
namespace {

using Spec = TweenManager::Spec;

// Describes tweens as data and hands them to the current runtime's TweenManager. Each Tween
// function fills a Spec through MakeSpec and moves it into Start. In most kinds the end value is
// set at once, beginFn reads the start value from the subject, and applyFn writes the blend of the
// two back; Value brings its own start and setter instead. The lambdas capture nothing, so
// whatever they need later, such as an axis, has to travel in the Spec.
TweenManager& Manager() { return Runtime::Current().Tweens(); }

// `subject` is the pointer the lambdas cast back and write through. `target` is read by none of
// them: it holds the caller's key for Value and the subject's address for the other kinds.
Spec MakeSpec(void* subject, const void* target, TweenProperty p, GameObject* owner, float duration) {
    Spec s;
    s.subject = subject;
    s.target = target;
    s.property = static_cast<int>(p);
    s.owner = owner;
    s.duration = duration;
    return s;
}

// The factor is not clamped, so an overshooting curve goes past the end: from 0 to 10 at 1.1 gives
// 11.
glm::vec4 Lerp(const Spec& s, float f) { return s.from + (s.to - s.from) * f; }

// Components a kind does not use are 0 at both ends, so blending leaves them at 0.
glm::vec4 V4(const glm::vec3& v) { return {v, 0}; }
glm::vec4 V4(const glm::vec2& v) { return {v, 0, 0}; }
glm::vec4 V4(const Color& c) { return {c.r, c.g, c.b, c.a}; }
Color ToColor(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }

// The casts are unchecked. Each must name the very type whose address went into MakeSpec, since a
// void pointer keeps no type and a base class may sit at another address than its object.
Transform& T(const Spec& s) { return *static_cast<Transform*>(s.subject); }
RectTransform& R(const Spec& s) { return *static_cast<RectTransform*>(s.subject); }
IColorTarget& C(const Spec& s) { return *static_cast<IColorTarget*>(s.subject); }
Camera& Cam(const Spec& s) { return *static_cast<Camera*>(s.subject); }

}  // namespace

TweenHandle Tween::Value(GameObject* owner, float from, float to, float duration,
                         std::function<void(float)> setter, const void* key) {
    Spec s = MakeSpec(nullptr, key, TweenProperty::Value, owner, duration);
    // The start is known here, so this kind has no beginFn, and its subject is null because the
    // setter does the writing.
    s.from.x = from;
    s.to.x = to;
    s.setter = std::move(setter);
    s.applyFn = [](Spec& s, float f) {
        // Calling an empty std::function would throw, so a tween without a setter simply writes
        // nothing.
        if (s.setter) s.setter(Lerp(s, f).x);
    };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::MoveLocal(Transform& t, const glm::vec3& to, float duration) {
    Spec s = MakeSpec(&t, &t, TweenProperty::LocalPosition, &t.gameObject(), duration);
    s.to = V4(to);
    // Read when beginFn runs and not when the tween is made, so a move made in between is taken
    // into account.
    s.beginFn = [](Spec& s) { s.from = V4(T(s).localPosition()); };
    s.applyFn = [](Spec& s, float f) { T(s).SetLocalPosition(glm::vec3(Lerp(s, f))); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::MoveLocalAxis(Transform& t, int axis, float to, float duration) {
    // The axis indexes a vec3 and is added to a property number, so a value outside 0 to 2 would
    // reach past both.
    axis = axis < 0 ? 0 : axis > 2 ? 2 : axis;
    // LocalPositionX and the values for the other two axes must follow one another in
    // TweenProperty for this sum to name the right one.
    Spec s =
        MakeSpec(&t, &t, static_cast<TweenProperty>(static_cast<int>(TweenProperty::LocalPositionX) + axis),
                 &t.gameObject(), duration);
    s.axis = axis;
    s.to.x = to;
    s.beginFn = [](Spec& s) { s.from.x = T(s).localPosition()[s.axis]; };
    s.applyFn = [](Spec& s, float f) {
        // The position is read afresh each time and only one component replaced, so tweens on
        // other axes can run alongside.
        glm::vec3 p = T(s).localPosition();
        p[s.axis] = Lerp(s, f).x;
        T(s).SetLocalPosition(p);
    };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::Move(Transform& t, const glm::vec3& to, float duration) {
    Spec s = MakeSpec(&t, &t, TweenProperty::Position, &t.gameObject(), duration);
    // The end value must be in the space of position() and SetPosition, not the local one
    // MoveLocal works in.
    s.to = V4(to);
    s.beginFn = [](Spec& s) { s.from = V4(T(s).position()); };
    s.applyFn = [](Spec& s, float f) { T(s).SetPosition(glm::vec3(Lerp(s, f))); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::RotateLocal(Transform& t, const glm::vec3& eulerTo, float duration) {
    Spec s = MakeSpec(&t, &t, TweenProperty::LocalRotation, &t.gameObject(), duration);
    const glm::quat to = scene::Euler(eulerTo);
    // Kept as x, y, z, w, while the glm::quat constructor takes w first; applyFn reorders them.
    s.to = {to.x, to.y, to.z, to.w};
    s.beginFn = [](Spec& s) {
        const glm::quat q = T(s).localRotation();
        s.from = {q.x, q.y, q.z, q.w};
    };
    s.applyFn = [](Spec& s, float f) {
        const glm::quat a(s.from.w, s.from.x, s.from.y, s.from.z), b(s.to.w, s.to.x, s.to.y, s.to.z);
        // A slerp keeps the rotation at unit length, which a blend by component would not. It
        // takes the shorter arc: from no rotation, 270 degrees about an axis runs 90 the other
        // way, and a full turn does not move.
        T(s).SetLocalRotation(glm::slerp(a, b, f));
    };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::Scale(Transform& t, const glm::vec3& to, float duration) {
    Spec s = MakeSpec(&t, &t, TweenProperty::LocalScale, &t.gameObject(), duration);
    s.to = V4(to);
    s.beginFn = [](Spec& s) { s.from = V4(T(s).localScale()); };
    s.applyFn = [](Spec& s, float f) { T(s).SetLocalScale(glm::vec3(Lerp(s, f))); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::Size(RectTransform& r, const glm::vec2& to, float duration) {
    Spec s = MakeSpec(&r, &r, TweenProperty::SizeDelta, &r.gameObject(), duration);
    s.to = V4(to);
    s.beginFn = [](Spec& s) { s.from = V4(R(s).sizeDelta); };
    s.applyFn = [](Spec& s, float f) { R(s).sizeDelta = glm::vec2(Lerp(s, f)); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::AnchorPos(RectTransform& r, const glm::vec2& to, float duration) {
    Spec s = MakeSpec(&r, &r, TweenProperty::AnchoredPosition, &r.gameObject(), duration);
    s.to = V4(to);
    s.beginFn = [](Spec& s) { s.from = V4(R(s).anchoredPosition); };
    s.applyFn = [](Spec& s, float f) { R(s).anchoredPosition = glm::vec2(Lerp(s, f)); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::ColorTo(IColorTarget& target, GameObject& owner, const engine::Color& to, float duration) {
    // The owner comes from the caller, because the target is known here only as an IColorTarget.
    Spec s = MakeSpec(&target, &target, TweenProperty::Color, &owner, duration);
    s.to = V4(to);
    s.beginFn = [](Spec& s) { s.from = V4(C(s).GetColor()); };
    // Writes all four components, alpha included, so an Alpha tween on the same target would
    // compete with it.
    s.applyFn = [](Spec& s, float f) { C(s).SetColor(ToColor(Lerp(s, f))); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::Alpha(IColorTarget& target, GameObject& owner, float to, float duration) {
    Spec s = MakeSpec(&target, &target, TweenProperty::Alpha, &owner, duration);
    s.to.x = to;
    s.beginFn = [](Spec& s) { s.from.x = C(s).GetColor().a; };
    s.applyFn = [](Spec& s, float f) {
        // The colour is read again on each step, so changes made to red, green and blue meanwhile
        // are kept.
        engine::Color c = C(s).GetColor();
        c.a = Lerp(s, f).x;
        C(s).SetColor(c);
    };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::FieldOfView(Camera& camera, float to, float duration) {
    Spec s = MakeSpec(&camera, &camera, TweenProperty::FieldOfView, &camera.gameObject(), duration);
    // A single number travels in x; the other components are blended along with it but not read
    // here.
    s.to.x = to;
    s.beginFn = [](Spec& s) { s.from.x = Cam(s).fieldOfView; };
    s.applyFn = [](Spec& s, float f) { Cam(s).fieldOfView = Lerp(s, f).x; };
    return Manager().Start(std::move(s));
}

}  // namespace engine
