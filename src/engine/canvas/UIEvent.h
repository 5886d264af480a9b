// A widget's event: listeners added and removed by id, called in the order they were added. A
// listener's exception is logged and the others still run. A listener may add or remove listeners
// while the event runs: one added then waits for the next time, one removed is not called.
// Raising an event allocates nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace engine {

template <typename... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;
    uint64_t AddListener(Listener fn) {
        m_Listeners.push_back({m_Next, std::make_shared<Listener>(std::move(fn))});
        return m_Next++;
    }
    void RemoveListener(uint64_t id) {
        for (size_t i = 0; i < m_Listeners.size(); ++i) {
            if (m_Listeners[i].id == id) {
                Drop(i);
                return;
            }
        }
    }
    void RemoveAllListeners() {
        for (size_t i = m_Listeners.size(); i-- > 0;) Drop(i);
    }
    size_t ListenerCount() const {
        size_t n = 0;
        for (const auto& l : m_Listeners) n += l.fn ? 1 : 0;
        return n;
    }
    void Invoke(Args... args) const {
        const Running running(*this);
        const size_t n = m_Listeners.size();
        for (size_t i = 0; i < n && i < m_Listeners.size(); ++i) {
            // Held here, so that a listener that removes itself is not freed while it runs.
            const std::shared_ptr<Listener> fn = m_Listeners[i].fn;
            if (!fn) continue;
            try {
                (*fn)(args...);
            } catch (const std::exception& e) {
                Log::Exception(std::string("widget event listener: ") + e.what());
            }
        }
    }

private:
    struct Entry {
        uint64_t id;
        std::shared_ptr<Listener> fn;
    };
    struct Running {
        const UIEvent& e;
        explicit Running(const UIEvent& ev) : e(ev) { ++e.m_Depth; }
        ~Running() {
            if (--e.m_Depth == 0 && e.m_Holes) {
                std::erase_if(e.m_Listeners, [](const Entry& l) { return !l.fn; });
                e.m_Holes = false;
            }
        }
    };
    // While the event runs the slot stays (as a hole), so that the running walk keeps its place.
    void Drop(size_t i) const {
        if (m_Depth > 0) {
            m_Listeners[i].fn.reset();
            m_Holes = true;
        } else {
            m_Listeners.erase(m_Listeners.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    mutable std::vector<Entry> m_Listeners;
    mutable int m_Depth = 0;
    mutable bool m_Holes = false;
    uint64_t m_Next = 1;
};

}  // namespace engine
