// The tween kinds, each a start-value reader and a setter for the tween manager.
#include "engine/tween/Tween.h"

#include <glm/gtc/quaternion.hpp>
#include <memory>

#include "engine/Runtime.h"
#include "engine/canvas/RectTransform.h"
#include "engine/render/IColorTarget.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Rotation.h"

namespace engine {
namespace {

TweenManager& Manager() { return Runtime::Current().Tweens(); }

int Key(TweenProperty p) { return static_cast<int>(p); }

TweenManager::Spec MakeSpec(const void* target, int property, GameObject* owner, float duration) {
    TweenManager::Spec s;
    s.target = target;
    s.property = property;
    s.owner = owner;
    s.duration = duration;
    return s;
}

template <typename T>
T Lerp(const T& a, const T& b, float f) {
    return a + (b - a) * f;
}

}  // namespace

TweenHandle Tween::Value(GameObject* owner, float from, float to, float duration,
                         std::function<void(float)> setter, const void* key) {
    TweenManager::Spec s;
    s.target = key;
    s.property = Key(TweenProperty::Value);
    s.owner = owner;
    s.duration = duration;
    s.apply = [from, to, setter = std::move(setter)](float f) { setter(Lerp(from, to, f)); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::MoveLocal(Transform& t, const glm::vec3& to, float duration) {
    auto from = std::make_shared<glm::vec3>();
    TweenManager::Spec s = MakeSpec(&t, Key(TweenProperty::LocalPosition), &t.gameObject(), duration);
    s.begin = [&t, from] { *from = t.localPosition(); };
    s.apply = [&t, from, to](float f) { t.SetLocalPosition(Lerp(*from, to, f)); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::MoveLocalAxis(Transform& t, int axis, float to, float duration) {
    axis = axis < 0 ? 0 : axis > 2 ? 2 : axis;
    auto from = std::make_shared<float>();
    TweenManager::Spec s = MakeSpec(&t, Key(TweenProperty::LocalPositionX) + axis, &t.gameObject(), duration);
    s.begin = [&t, from, axis] { *from = t.localPosition()[axis]; };
    s.apply = [&t, from, to, axis](float f) {
        glm::vec3 p = t.localPosition();
        p[axis] = Lerp(*from, to, f);
        t.SetLocalPosition(p);
    };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::Move(Transform& t, const glm::vec3& to, float duration) {
    auto from = std::make_shared<glm::vec3>();
    TweenManager::Spec s = MakeSpec(&t, Key(TweenProperty::Position), &t.gameObject(), duration);
    s.begin = [&t, from] { *from = t.position(); };
    s.apply = [&t, from, to](float f) { t.SetPosition(Lerp(*from, to, f)); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::RotateLocal(Transform& t, const glm::vec3& eulerTo, float duration) {
    auto from = std::make_shared<glm::quat>();
    const glm::quat to = scene::Euler(eulerTo);
    TweenManager::Spec s = MakeSpec(&t, Key(TweenProperty::LocalRotation), &t.gameObject(), duration);
    s.begin = [&t, from] { *from = t.localRotation(); };
    s.apply = [&t, from, to](float f) { t.SetLocalRotation(glm::slerp(*from, to, f)); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::Scale(Transform& t, const glm::vec3& to, float duration) {
    auto from = std::make_shared<glm::vec3>();
    TweenManager::Spec s = MakeSpec(&t, Key(TweenProperty::LocalScale), &t.gameObject(), duration);
    s.begin = [&t, from] { *from = t.localScale(); };
    s.apply = [&t, from, to](float f) { t.SetLocalScale(Lerp(*from, to, f)); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::Size(RectTransform& r, const glm::vec2& to, float duration) {
    auto from = std::make_shared<glm::vec2>();
    TweenManager::Spec s = MakeSpec(&r, Key(TweenProperty::SizeDelta), &r.gameObject(), duration);
    s.begin = [&r, from] { *from = r.sizeDelta; };
    s.apply = [&r, from, to](float f) { r.sizeDelta = Lerp(*from, to, f); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::AnchorPos(RectTransform& r, const glm::vec2& to, float duration) {
    auto from = std::make_shared<glm::vec2>();
    TweenManager::Spec s = MakeSpec(&r, Key(TweenProperty::AnchoredPosition), &r.gameObject(), duration);
    s.begin = [&r, from] { *from = r.anchoredPosition; };
    s.apply = [&r, from, to](float f) { r.anchoredPosition = Lerp(*from, to, f); };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::ColorTo(IColorTarget& target, GameObject& owner, const engine::Color& to, float duration) {
    auto from = std::make_shared<engine::Color>();
    TweenManager::Spec s = MakeSpec(&target, Key(TweenProperty::Color), &owner, duration);
    s.begin = [&target, from] { *from = target.GetColor(); };
    s.apply = [&target, from, to](float f) {
        target.SetColor(
            {Lerp(from->r, to.r, f), Lerp(from->g, to.g, f), Lerp(from->b, to.b, f), Lerp(from->a, to.a, f)});
    };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::Alpha(IColorTarget& target, GameObject& owner, float to, float duration) {
    auto from = std::make_shared<float>();
    TweenManager::Spec s = MakeSpec(&target, Key(TweenProperty::Alpha), &owner, duration);
    s.begin = [&target, from] { *from = target.GetColor().a; };
    s.apply = [&target, from, to](float f) {
        engine::Color c = target.GetColor();
        c.a = Lerp(*from, to, f);
        target.SetColor(c);
    };
    return Manager().Start(std::move(s));
}

TweenHandle Tween::FieldOfView(Camera& camera, float to, float duration) {
    auto from = std::make_shared<float>();
    TweenManager::Spec s = MakeSpec(&camera, Key(TweenProperty::FieldOfView), &camera.gameObject(), duration);
    s.begin = [&camera, from] { *from = camera.fieldOfView; };
    s.apply = [&camera, from, to](float f) { camera.fieldOfView = Lerp(*from, to, f); };
    return Manager().Start(std::move(s));
}

}  // namespace engine
