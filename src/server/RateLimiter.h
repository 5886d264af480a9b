// Token buckets by key (a peer address), shared by every connection: `burst` actions at once per
// key, then `perSecond`. Buckets that have refilled are forgotten, so the table stays small.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/TokenBucket.h"

namespace server {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double burst, double perSecond, size_t maxKeys = 65536)
        : m_Burst(burst), m_PerSecond(perSecond), m_MaxKeys(maxKeys) {}

    // Takes one action for the key; false when its bucket is empty, or when the table is full of
    // keys that are all still limited.
    bool Take(const std::string& key, Clock::time_point now);

private:
    const double m_Burst;
    const double m_PerSecond;
    const size_t m_MaxKeys;
    std::mutex m_Lock;
    std::unordered_map<std::string, TokenBucket> m_Buckets;
};

}  // namespace server
