// Finding a lane's effect parts.
#include "scenes/parts/UILane.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/anim/Animation.h"
#include "engine/render/ParticleSystem.h"

namespace {

// Looks up a lane's effect parts once, at construction, and keeps plain pointers to them for the
// play methods. A part that was not found stays null, and each play method skips it. The record
// does not own the objects, so the lane must outlive it.
template <typename T>
T* Part(engine::GameObject& lane, const char* path, engine::GameObject** object = nullptr) {
    engine::GameObject* o = lane.Find(path);
    // The object is handed back even when it lacks the component, so the caller can still use its
    // transform.
    if (object) *object = o;
    T* t = o ? o->GetComponent<T>() : nullptr;
    if (!t) engine::Log::Error("Lane " + lane.name() + " has no " + path + " to play");
    return t;
}

void Restart(engine::Animation* anim) {
    if (!anim) return;
    // Stopping first makes a repeated hit start the animation again while it is still running.
    anim->Stop();
    anim->Play();
}

}  // namespace

UILane::UILane(engine::GameObject& lane, float w, bool withJudgeTexts) : self(&lane) {
    drumHitAnim = Part<engine::Animation>(lane, "Drum", &drum);
    engine::GameObject* light = nullptr;
    trackLightEffect = Part<engine::Animation>(lane, "trackLight", &light);
    if (trackLightEffect) trackLightEffect->Play();
    // The width depends only on the object, so a light without an animation is stretched too. Only
    // x changes.
    if (light) {
        const glm::vec3 s = light->transform().localScale();
        light->transform().SetLocalScale({w, s.y, s.z});
    }
    hitLightEffect = Part<engine::ParticleSystem>(lane, "eff_mz");
    if (!withJudgeTexts) return;
    m_Judge[2] = Part<engine::Animation>(lane, "Judge/perfect");
    m_Judge[1] = Part<engine::Animation>(lane, "Judge/good");
    m_Judge[0] = Part<engine::Animation>(lane, "Judge/miss");
    for (auto* anim : m_Judge) {
        if (anim) anim->Stop();
    }
}

void UILane::PlayHit() {
    Restart(drumHitAnim);
    Restart(trackLightEffect);
}

void UILane::PlayJudge(Judge d) {
    const int i = static_cast<int>(d);
    // The value is used as an array index below, so anything outside 0 to 2 must leave here.
    if (i < 0 || i > 2) return;
    // One text at a time over a lane: a new judgement takes the place of the one still fading.
    for (int k = 0; k < 3; ++k) {
        engine::Animation* other = m_Judge[static_cast<size_t>(k)];
        if (k == i || !other) continue;
        other->Stop();
        other->gameObject().SetActive(false);
    }
    Restart(m_Judge[static_cast<size_t>(i)]);
}

void UILane::PlayHitLight() {
    if (hitLightEffect) hitLightEffect->Play();
}
