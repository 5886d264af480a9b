// Running the tweens.
#include "engine/tween/TweenManager.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace engine {

TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (auto* e = m_Manager ? m_Manager->FindEntry(m_Id) : nullptr) e->delay = std::max(0.0f, seconds);
    return *this;
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto* e = m_Manager ? m_Manager->FindEntry(m_Id) : nullptr) e->ease = ease;
    return *this;
}

TweenHandle& TweenHandle::SetLoops(int count, LoopType type) {
    if (auto* e = m_Manager ? m_Manager->FindEntry(m_Id) : nullptr) {
        e->loops = count == 0 ? 1 : count;
        e->loopType = type;
    }
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
    if (auto* e = m_Manager ? m_Manager->FindEntry(m_Id) : nullptr) e->onComplete = std::move(fn);
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void(const std::any&)> fn, std::any userObject) {
    if (auto* e = m_Manager ? m_Manager->FindEntry(m_Id) : nullptr) {
        e->onCompleteUser = std::move(fn);
        e->user = std::move(userObject);
    }
    return *this;
}

void TweenHandle::Kill(bool complete) {
    if (auto* e = m_Manager ? m_Manager->FindEntry(m_Id) : nullptr) m_Manager->Finish(*e, complete);
}

bool TweenHandle::IsActive() const { return m_Manager && m_Manager->FindEntry(m_Id) != nullptr; }

TweenManager::Entry* TweenManager::FindEntry(uint64_t id) {
    for (auto& e : m_Entries) {
        if (e->id == id) return e->dead ? nullptr : e.get();
    }
    return nullptr;
}

TweenHandle TweenManager::Start(Spec spec) {
    if (spec.target) KillTarget(spec.target, spec.property);
    auto e = std::make_unique<Entry>();
    e->id = m_NextId++;
    e->spec = std::move(spec);
    e->frameStarted = m_Frame;
    const uint64_t id = e->id;
    m_Entries.push_back(std::move(e));
    return TweenHandle(this, id);
}

void TweenManager::Finish(Entry& e, bool complete) {
    if (e.dead) return;
    if (complete) {
        if (!e.begun && e.spec.begin) e.spec.begin();
        e.begun = true;
        // A yoyo with an even number of plays ends where it began.
        const bool back = e.loopType == LoopType::Yoyo && e.loops > 0 && e.loops % 2 == 0;
        if (e.spec.apply) e.spec.apply(Evaluate(e.ease, back ? 0.0f : 1.0f));
    }
    e.dead = true;
    if (!complete) return;
    try {
        if (e.onComplete) e.onComplete();
        if (e.onCompleteUser) e.onCompleteUser(e.user);
    } catch (const std::exception& ex) {
        Log::Exception(std::string("tween completion: ") + ex.what());
    }
}

void TweenManager::Update(double dt, uint64_t frame) {
    m_Frame = frame;
    ++m_Updating;
    // Tweens started by a completion during this walk are past the end and wait for the next.
    const size_t n = m_Entries.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = *m_Entries[i];
        if (e.dead || e.frameStarted >= frame) continue;
        e.elapsed += dt;
        if (e.elapsed < e.delay) continue;
        if (!e.begun) {
            e.begun = true;
            try {
                if (e.spec.begin) e.spec.begin();
            } catch (const std::exception& ex) {
                Log::Exception(std::string("tween start: ") + ex.what());
            }
        }
        const double d = e.spec.duration;
        const double run = e.elapsed - e.delay;
        if (d <= 0 || (e.loops > 0 && run >= d * e.loops)) {
            Finish(e, true);
            continue;
        }
        const double cycles = run / d;
        const auto loop = static_cast<int64_t>(std::floor(cycles));
        float t = static_cast<float>(cycles - static_cast<double>(loop));
        if (e.loopType == LoopType::Yoyo && (loop % 2) == 1) t = 1 - t;
        try {
            if (e.spec.apply) e.spec.apply(Evaluate(e.ease, t));
        } catch (const std::exception& ex) {
            Log::Exception(std::string("tween: ") + ex.what());
            e.dead = true;
        }
    }
    --m_Updating;
    Sweep();
}

void TweenManager::KillOwner(const GameObject& owner) {
    for (auto& e : m_Entries) {
        if (e->spec.owner == &owner) e->dead = true;
    }
    Sweep();
}

void TweenManager::KillTarget(const void* target, int property) {
    for (auto& e : m_Entries) {
        if (!e->dead && e->spec.target == target && e->spec.property == property) e->dead = true;
    }
    Sweep();
}

void TweenManager::KillAll() {
    for (auto& e : m_Entries) e->dead = true;
    Sweep();
}

size_t TweenManager::ActiveCount() const {
    return static_cast<size_t>(
        std::count_if(m_Entries.begin(), m_Entries.end(), [](const auto& e) { return !e->dead; }));
}

void TweenManager::Sweep() {
    if (m_Updating > 0) return;
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), [](const auto& e) { return e->dead; }),
                    m_Entries.end());
}

}  // namespace engine
