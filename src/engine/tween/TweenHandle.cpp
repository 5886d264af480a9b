// Tween handles.
#include "engine/tween/TweenHandle.h"

#include <algorithm>

#include "engine/tween/TweenManager.h"

namespace engine {

// Each call looks the tween up by id in its manager and writes straight into the live record, so a
// handle with no manager, or whose tween is dead, changes nothing. Setters return the handle so
// that calls chain, and a new setting counts from the next time the manager reads the record.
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
        // Zero becomes one play; a negative count stays and never finishes.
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
        // Finish only marks the record dead; Sweep recycles it, or leaves that to the end of a
        // running update.
        m_Manager->Sweep();
    }
}

bool TweenHandle::IsActive() const { return m_Manager && m_Manager->FindEntry(m_Id) != nullptr; }

}  // namespace engine
