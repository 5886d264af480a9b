// What starting a tween hands back: its settings (delay, easing, loops, completion) and its
// end. The handle stays safe after the tween ended: every call then does nothing.
#pragma once

#include <any>
#include <cstdint>
#include <functional>

#include "engine/tween/Ease.h"
#include "engine/tween/TweenTiming.h"

namespace engine {

class TweenManager;

class TweenHandle {
public:
    TweenHandle() = default;
    TweenHandle(TweenManager* manager, uint64_t id) : m_Manager(manager), m_Id(id) {}

    TweenHandle& SetDelay(float seconds);
    TweenHandle& SetEase(Ease ease);
    // Plays `count` times in all (-1: for ever); completion comes after the last.
    TweenHandle& SetLoops(int count, LoopType type = LoopType::Restart);
    // Runs once when the tween completes (never when it is killed or replaced).
    TweenHandle& OnComplete(std::function<void()> fn);
    TweenHandle& OnComplete(std::function<void(const std::any&)> fn, std::any userObject);
    // Ends it where it is; with complete, jumps to the end and runs the completion.
    void Kill(bool complete = false);
    bool IsActive() const;
    uint64_t Id() const { return m_Id; }
    explicit operator bool() const { return IsActive(); }

private:
    TweenManager* m_Manager = nullptr;
    uint64_t m_Id = 0;
};

}  // namespace engine
