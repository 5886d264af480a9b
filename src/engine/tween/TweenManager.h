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
#include "engine/tween/TweenTiming.h"

namespace engine {

class GameObject;
class TweenManager;

// A handle that stays safe after its tween ended: every call then does nothing.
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
    int m_Updating = 0;
};

}  // namespace engine
