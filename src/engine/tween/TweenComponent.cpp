// Driving tween components.
#include "engine/tween/TweenComponent.h"

#include "engine/Runtime.h"

namespace engine {

TweenComponent::TweenComponent(const TweenComponent& other)
    : Component(other),
      duration(other.duration),
      delay(other.delay),
      ease(other.ease),
      loops(other.loops),
      loopType(other.loopType),
      userObject(other.userObject),
      m_Factor(other.m_Factor) {}

void TweenComponent::Play() {
    m_Elapsed = 0;
    m_Factor = 0;
    m_Playing = true;
    m_StartFrame = runtime().Loop().FrameCount();
    SetEnabled(true);
}

void TweenComponent::Kill(bool complete) {
    if (!m_Playing) return;
    if (!complete) {
        m_Playing = false;
        return;
    }
    TweenTiming timing{delay, duration, loops, loopType};
    Sample(timing.EndFactor(), true);
    Finish();
}

void TweenComponent::Sample(float factor, bool isFinished) {
    m_Factor = factor;
    OnUpdate(Evaluate(ease, factor), isFinished);
}

void TweenComponent::Update() {
    if (!m_Playing) return;
    const FrameLoop& loop = runtime().Loop();
    // Started in this frame: the first step comes with the next.
    if (loop.FrameCount() <= m_StartFrame) return;
    m_Elapsed += loop.DeltaTime();
    const TweenTiming timing{delay, duration, loops, loopType};
    const TweenTiming::Point p = timing.At(m_Elapsed);
    if (p.waiting) return;
    Sample(p.t, p.finished);
    if (p.finished) Finish();
}

void TweenComponent::Finish() {
    m_Playing = false;
    SetEnabled(false);
    // A finish listener may start the next play at once; that one stays on.
    onFinished.Invoke(userObject);
}

}  // namespace engine
