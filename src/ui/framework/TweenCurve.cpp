// The parabolic move.
#include "ui/framework/TweenCurve.h"

#include "engine/scene/Transform.h"

// Takes the object's tween from the base class, fills in the end points and bulge, and leaves
// OnUpdate to place the object through At and SetValue. The start is read through value(), so it
// is in the space worldSpace names at that moment.
TweenCurve& TweenCurve::Begin(engine::GameObject& go, float duration, const glm::vec3& pos, float q,
                              std::any para) {
    TweenCurve& tween = engine::TweenComponent::Begin<TweenCurve>(go, duration, std::move(para));
    tween.from = tween.value();
    tween.to = pos;
    tween.q = q;
    if (duration <= 0) {
        tween.Sample(1, true);
        tween.Kill();
        tween.SetEnabled(false);
    }
    return tween;
}

glm::vec3 TweenCurve::value() const {
    return worldSpace ? transform().position() : transform().localPosition();
}

void TweenCurve::SetValue(const glm::vec3& v) {
    if (worldSpace) {
        transform().SetPosition(v);
    } else {
        transform().SetLocalPosition(v);
    }
}

glm::vec3 TweenCurve::At(const glm::vec3& from, const glm::vec3& to, float q, float t) {
    // y(0) = from.y, y(1) = to.y; the usual vertex form divides by q, this one stays defined at 0.
    const float x = from.x + (to.x - from.x) * t;
    // From y = 0 to 40 with q = 100, t = 0.5 gives 140 * 0.5 - 25 = 45, which is 25 above the
    // straight line's 20; t = 1 gives 140 - 100 = 40.
    const float y = from.y + (q + (to.y - from.y)) * t - q * t * t;
    return {x, y, 0};
}

void TweenCurve::OnUpdate(float factor, bool /*isFinished*/) { SetValue(At(from, to, q, factor)); }
