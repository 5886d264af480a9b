// Running the tweens.
#include "engine/tween/TweenManager.h"

#include <algorithm>

#include "engine/Log.h"

namespace engine {

// Keeps the running tweens as records in a list, steps them once per Update and recycles them when
// they are over. A handle reaches its record by id, and ending a tween only marks it dead; Sweep
// later moves dead records to a free list from which Start takes them again. While m_Updating is
// above zero Sweep does nothing, so callbacks may start or kill tweens without disturbing the walk
// or the record in use.
TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (auto* e = m_Manager ? m_Manager->FindEntry(m_Id) : nullptr) e->timing.delay = std::max(0.0f, seconds);
    return *this;
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto* e = m_Manager ? m_Manager->FindEntry(m_Id) : nullptr) e->ease = ease;
    return *this;
}

TweenHandle& TweenHandle::SetLoops(int count, LoopType type) {
    if (auto* e = m_Manager ? m_Manager->FindEntry(m_Id) : nullptr) {
        e->timing.loops = count == 0 ? 1 : count;
        e->timing.loopType = type;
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
    if (auto* e = m_Manager ? m_Manager->FindEntry(m_Id) : nullptr) {
        m_Manager->Finish(*e, complete);
        m_Manager->Sweep();
    }
}

bool TweenHandle::IsActive() const { return m_Manager && m_Manager->FindEntry(m_Id) != nullptr; }

// Ids are not reused, so a handle to an earlier tween cannot match the recycled record. A dead
// record that is not yet swept counts as gone.
TweenManager::Entry* TweenManager::FindEntry(uint64_t id) {
    for (auto& e : m_Entries) {
        if (e->id == id) return e->dead ? nullptr : e.get();
    }
    return nullptr;
}

TweenHandle TweenManager::Start(Spec spec) {
    // Replacing comes first: the old tween's record may be swept to the free list and taken again
    // just below. Without a target nothing is replaced.
    if (spec.target) KillTarget(spec.target, spec.property);
    std::unique_ptr<Entry> e;
    if (m_Free.empty()) {
        e = std::make_unique<Entry>();
    } else {
        e = std::move(m_Free.back());
        m_Free.pop_back();
    }
    // The callbacks and user object need no reset here, because Sweep emptied them before the
    // record reached m_Free.
    e->id = m_NextId++;
    e->spec = std::move(spec);
    e->timing = {};
    e->timing.duration = e->spec.duration;
    e->ease = kDefaultEase;
    e->elapsed = 0;
    e->frameStarted = m_Frame;
    e->begun = false;
    e->dead = false;
    const uint64_t id = e->id;
    m_Entries.push_back(std::move(e));
    return TweenHandle(this, id);
}

void TweenManager::Begin(Entry& e) {
    e.begun = true;
    if (e.spec.beginFn) {
        // The function gets the record's own Spec by reference, so what it stores there is still
        // present when applyFn runs.
        e.spec.beginFn(e.spec);
    } else if (e.spec.begin) {
        e.spec.begin();
    }
}

void TweenManager::Apply(Entry& e, float t) {
    const float f = Evaluate(e.ease, t);
    if (e.spec.applyFn) {
        e.spec.applyFn(e.spec, f);
    } else if (e.spec.apply) {
        e.spec.apply(f);
    }
}

void TweenManager::Finish(Entry& e, bool complete) {
    if (e.dead) return;
    if (complete) {
        try {
            // A tween completed during its delay, or finished by its first step, has not begun
            // yet, and begin must run before the end factor is applied.
            if (!e.begun) Begin(e);
            Apply(e, e.timing.EndFactor());
        } catch (const std::exception& ex) {
            Log::Exception(std::string("tween: ") + ex.what());
        }
    }
    // Marked before the callbacks run, so a Kill from inside them finds no live entry and
    // completion cannot run twice.
    e.dead = true;
    if (!complete) return;
    // A completion may start or kill tweens; this record must stay as it is until it returns.
    ++m_Updating;
    try {
        if (e.onComplete) e.onComplete();
        if (e.onCompleteUser) e.onCompleteUser(e.user);
    } catch (const std::exception& ex) {
        Log::Exception(std::string("tween completion: ") + ex.what());
    }
    --m_Updating;
}

void TweenManager::Update(double dt, uint64_t frame) {
    m_Frame = frame;
    ++m_Updating;
    // Tweens started by a completion during this walk are past the end and wait for the next.
    const size_t n = m_Entries.size();
    // Records are held by pointer, so e stays valid even if a callback's Start makes the vector
    // grow.
    for (size_t i = 0; i < n; ++i) {
        Entry& e = *m_Entries[i];
        if (e.dead || e.frameStarted >= frame) continue;
        e.elapsed += dt;
        const TweenTiming::Point p = e.timing.At(e.elapsed);
        if (p.waiting) continue;
        if (p.finished) {
            Finish(e, true);
            continue;
        }
        try {
            if (!e.begun) Begin(e);
            Apply(e, p.t);
        } catch (const std::exception& ex) {
            Log::Exception(std::string("tween: ") + ex.what());
            // A tween that throws midway ends here without completion, while one that throws on
            // its final step is logged in Finish and still completes.
            e.dead = true;
        }
    }
    --m_Updating;
    Sweep();
}

void TweenManager::KillOwner(const GameObject& owner) {
    for (auto& e : m_Entries) {
        // Marking directly instead of calling Finish applies no end value and runs no completion.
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
    // Live ones to the front in their order; the dead behind them.
    size_t kept = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        if (m_Entries[i]->dead) continue;
        // With live A, dead B and live C, C swaps with B, giving A, C, B; kept is then 2 and B is
        // taken off the back.
        if (kept != i) std::swap(m_Entries[kept], m_Entries[i]);
        ++kept;
    }
    while (m_Entries.size() > kept) {
        // What the finished tween held (its callbacks' captures, the user object) goes now.
        Entry& e = *m_Entries.back();
        e.spec = Spec{};
        e.onComplete = nullptr;
        e.onCompleteUser = nullptr;
        e.user.reset();
        m_Free.push_back(std::move(m_Entries.back()));
        m_Entries.pop_back();
    }
}

}  // namespace engine
