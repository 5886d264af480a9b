// Key events of the keyboard in this program's key codes, with the modifier flags and the time
// they happened, and the number of fingers on the screen. The window layer (or a test) pushes them;
// the frame hands them to the listeners on the main thread, after the objects' updates.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/Clock.h"

namespace engine {

struct KeyEvent {
    int keyCode = 0;      // KeyCodes
    bool down = true;     // false: the key was released
    bool repeat = false;  // the operating system's repeat of a held key
    bool alt = false;
    bool control = false;
    bool shift = false;
    // Real time since start-up (s, the engine clock) when the window system stamped the event;
    // negative: not stamped, and Push stamps it with the time it is pushed.
    double time_s = -1;
};

class KeyInput {
public:
    using Listener = std::function<void(const KeyEvent&)>;
    using ListenerId = uint64_t;

    // Stamps events on this clock, which must outlive the key input.
    explicit KeyInput(const IClock& clock) : m_Clock(clock) {}

    // Queued for the next delivery; callable from any thread.
    void Push(const KeyEvent& event);

    // Main thread. A listener removed during a delivery gets no further event of it.
    ListenerId AddListener(Listener listener);
    void RemoveListener(ListenerId id);

    // Fingers on the touch screen, as the window layer last reported them.
    void SetTouchCount(int fingers) { m_TouchCount.store(fingers, std::memory_order_relaxed); }
    int TouchCount() const { return m_TouchCount.load(std::memory_order_relaxed); }

    // Main thread, once per frame: every queued event, oldest first, to every listener in the
    // order they were added. A listener's exception is logged; the others still get the event.
    // Events pushed meanwhile wait for the next delivery.
    void Deliver();
    // Called by a listener while an event is delivered: the listeners after it do not get it (an
    // open list keeps its keys from the screen below).
    void Consume() { m_Consumed = true; }

private:
    struct Entry {
        ListenerId id;
        Listener fn;
        bool removed = false;
    };

    const IClock& m_Clock;
    std::mutex m_QueueLock;
    std::vector<KeyEvent> m_Queue;  // guarded by m_QueueLock
    std::vector<std::shared_ptr<Entry>> m_Listeners;
    ListenerId m_NextId = 1;
    bool m_Consumed = false;
    std::atomic<int> m_TouchCount{0};
};

}  // namespace engine
