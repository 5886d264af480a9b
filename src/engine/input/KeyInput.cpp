// Key event queue and its delivery.
#include "engine/input/KeyInput.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Log.h"

namespace engine {

// Queues key events under a lock and hands them to the listeners in batches. Push stamps an event
// if needed and appends it; Deliver swaps the whole queue out and runs the listeners without
// holding the lock, so a listener may itself push. The listener list has no lock, so adding,
// removing and delivering belong on one thread.
void KeyInput::Push(const KeyEvent& event) {
    KeyEvent stamped = event;
    if (stamped.time_s < 0) stamped.time_s = m_Clock.RealtimeSinceStartup();
    std::lock_guard lock(m_QueueLock);
    m_Queue.push_back(stamped);
}

KeyInput::ListenerId KeyInput::AddListener(Listener listener) {
    m_Listeners.push_back(std::make_shared<Entry>(Entry{m_NextId, std::move(listener)}));
    return m_NextId++;
}

void KeyInput::RemoveListener(ListenerId id) {
    const auto it = std::find_if(m_Listeners.begin(), m_Listeners.end(),
                                 [id](const std::shared_ptr<Entry>& e) { return e->id == id; });
    if (it == m_Listeners.end()) return;
    (*it)->removed = true;
    // A running Deliver still holds the entry in its copy; the flag set above makes it skip it.
    m_Listeners.erase(it);
}

void KeyInput::Deliver() {
    std::vector<KeyEvent> events;
    {
        std::lock_guard lock(m_QueueLock);
        events.swap(m_Queue);
    }
    for (const KeyEvent& event : events) {
        // A copy: listeners may add or remove listeners while they run.
        const auto listeners = m_Listeners;
        // Reset per event, so consuming one key does not withhold the next.
        m_Consumed = false;
        for (const auto& entry : listeners) {
            if (m_Consumed) break;
            if (entry->removed) continue;
            try {
                entry->fn(event);
            } catch (const std::exception& e) {
                Log::Exception(std::string("key event listener: ") + e.what());
            } catch (...) {
                Log::Exception("key event listener: unknown exception");
            }
        }
    }
}

}  // namespace engine
