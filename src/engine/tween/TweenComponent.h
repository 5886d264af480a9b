// A tween of the caller's own kind that lives on the object it moves: a subclass says what a
// factor means (OnUpdate) and this drives it. Each frame the factor runs from 0 to 1 over the
// duration, after the delay, looped and eased as set, on the engine's real frame time; the last
// call gets the end factor with isFinished, then onFinished runs with the user object and the
// component disables itself. A disabled component (or one on an inactive object) stands still.
// Begin<T> adds the component or reuses the one there, so a new tween of that kind replaces the
// running one without finishing it.
#pragma once

#include <any>

#include "engine/GameObject.h"
#include "engine/canvas/UIEvent.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenTiming.h"

namespace engine {

class TweenComponent : public Component {
public:
    float duration = 1;
    float delay = 0;
    Ease ease = Ease::Linear;
    int loops = 1;  // plays in all; -1 for ever
    LoopType loopType = LoopType::Restart;
    // Handed to onFinished; set by Begin.
    std::any userObject;
    UIEvent<const std::any&> onFinished;

    // T's component on `go` (added when there is none), started from factor 0 in the next frame.
    template <typename T>
    static T& Begin(GameObject& go, float duration, std::any userObject = {}) {
        T* t = go.GetComponent<T>();
        if (!t) t = &go.AddComponent<T>();
        t->duration = duration;
        t->userObject = std::move(userObject);
        t->Play();
        return *t;
    }

    // From factor 0 with the current settings, in the next frame; enables the component.
    void Play();
    // Stops where it is; with complete, samples the end and runs onFinished first.
    void Kill(bool complete = false);
    bool isPlaying() const { return m_Playing; }
    // The factor of the last sample, before easing.
    float factor() const { return m_Factor; }
    // Calls OnUpdate at once with `factor` eased.
    void Sample(float factor, bool isFinished);

    virtual void SetStartToCurrentValue() {}
    virtual void SetEndToCurrentValue() {}

    void Update() override;

protected:
    TweenComponent() = default;
    TweenComponent(const TweenComponent& other);
    // `factor` is eased: 0 at the start, 1 at the end (an easing may overshoot).
    virtual void OnUpdate(float factor, bool isFinished) = 0;

private:
    void Finish();

    double m_Elapsed = 0;
    uint64_t m_StartFrame = 0;
    float m_Factor = 0;
    bool m_Playing = false;
};

}  // namespace engine
