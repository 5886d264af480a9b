// Tweens: a value carried from where it starts to a target over a duration, on the engine's
// real frame time (the play clock's pause and speed do not touch them). One tween per target
// and property at a time: a later one replaces the earlier without completing it. Tweens of an
// object end, uncompleted, when the object is destroyed. Finished tweens' records are kept for
// the next ones, so that the built-in kinds start without allocating once the game has warmed up.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

#include "engine/tween/Ease.h"
#include "engine/tween/TweenHandle.h"
#include "engine/tween/TweenTiming.h"

namespace engine {

class FrameLoop;
class GameObject;

class TweenManager {
public:
    struct Spec {
        const void* target = nullptr;  // with `property`, what a later tween replaces
        int property = 0;
        GameObject* owner = nullptr;  // the tween ends with it
        float duration = 0;
        // Reads the start value when the tween begins (after its delay).
        std::function<void()> begin;
        // Applies the eased factor, 0 at the start and 1 at the end.
        std::function<void(float)> apply;
        // The built-in kinds use these instead of the two above: plain functions over state kept
        // here, which need no allocation.
        void* subject = nullptr;
        glm::vec4 from{0}, to{0};
        int axis = 0;
        std::function<void(float)> setter;
        void (*beginFn)(Spec&) = nullptr;
        void (*applyFn)(Spec&, float) = nullptr;
    };

    TweenHandle Start(Spec spec);
    // Advances every tween by the frame's time; tweens started in this frame wait for the next.
    void Update(double dt, uint64_t frame);
    // The frame count to stamp new tweens with, so that one started during a frame, before the
    // tweens' update, waits for the next frame too. Without it, the frame of the last update.
    void SetFrameSource(const FrameLoop* loop) { m_Loop = loop; }
    void KillOwner(const GameObject& owner);
    void KillTarget(const void* target, int property);
    void KillAll();
    size_t ActiveCount() const;

private:
    friend class TweenHandle;
    struct Entry {
        uint64_t id = 0;
        Spec spec;
        TweenTiming timing;
        Ease ease = kDefaultEase;
        std::function<void()> onComplete;
        std::function<void(const std::any&)> onCompleteUser;
        std::any user;
        double elapsed = 0;
        uint64_t frameStarted = 0;
        bool begun = false;
        bool dead = false;
    };
    Entry* FindEntry(uint64_t id);
    void Finish(Entry& e, bool complete);
    void Begin(Entry& e);
    static void Apply(Entry& e, float t);
    void Sweep();

    std::vector<std::unique_ptr<Entry>> m_Entries;
    std::vector<std::unique_ptr<Entry>> m_Free;
    uint64_t m_NextId = 1;
    uint64_t m_Frame = 0;
    const FrameLoop* m_Loop = nullptr;
    int m_Updating = 0;
};

}  // namespace engine
