// The shared buckets, pruned of full ones when the table reaches its size.
#include "server/RateLimiter.h"

namespace server {

bool RateLimiter::Take(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_Lock);
    auto it = m_Buckets.find(key);
    if (it == m_Buckets.end()) {
        if (m_Buckets.size() >= m_MaxKeys) {
            std::erase_if(m_Buckets,
                          [&](auto& entry) { return entry.second.Full(now, m_Burst, m_PerSecond); });
            if (m_Buckets.size() >= m_MaxKeys) return false;
        }
        it = m_Buckets.emplace(key, TokenBucket{}).first;
    }
    return it->second.Take(now, m_Burst, m_PerSecond);
}

}  // namespace server
