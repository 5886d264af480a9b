// A widget's event: listeners added and removed by id, called in the order they were added. A
// listener's exception is logged and the others still run.
#pragma once

#include <cstdint>
#include <functional>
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
        m_Listeners.emplace_back(m_Next, std::move(fn));
        return m_Next++;
    }
    void RemoveListener(uint64_t id) {
        for (size_t i = 0; i < m_Listeners.size(); ++i) {
            if (m_Listeners[i].first == id) {
                m_Listeners.erase(m_Listeners.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    void RemoveAllListeners() { m_Listeners.clear(); }
    size_t ListenerCount() const { return m_Listeners.size(); }
    void Invoke(Args... args) const {
        const auto copy = m_Listeners;  // a listener may add or remove listeners
        for (const auto& [id, fn] : copy) {
            try {
                fn(args...);
            } catch (const std::exception& e) {
                Log::Exception(std::string("widget event listener: ") + e.what());
            }
        }
    }

private:
    std::vector<std::pair<uint64_t, Listener>> m_Listeners;
    uint64_t m_Next = 1;
};

}  // namespace engine
