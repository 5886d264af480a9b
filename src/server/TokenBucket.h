// A token bucket: up to `burst` actions (or bytes) at once, refilled at `perSecond`. A plain value,
// kept by its owner under the owner's own lock (or by one connection alone).
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace server {

struct TokenBucket {
    using Clock = std::chrono::steady_clock;

    // Takes one action; false when none is left.
    bool Take(Clock::time_point now, double burst, double perSecond) {
        Refill(now, burst, perSecond);
        if (tokens < 1) return false;
        tokens -= 1;
        return true;
    }
    // Refilled to `now`: what is left, for a caller that takes amounts of its own (Spend, Refund).
    double Available(Clock::time_point now, double burst, double perSecond) {
        Refill(now, burst, perSecond);
        return tokens;
    }
    void Spend(double amount) { tokens -= amount; }
    void Refund(double amount, double burst) { tokens = std::min(burst, tokens + amount); }
    // True when the bucket is back to full, so forgetting it changes nothing.
    bool Full(Clock::time_point now, double burst, double perSecond) const {
        if (!last) return true;
        const double since = now > *last ? std::chrono::duration<double>(now - *last).count() : 0.0;
        return tokens + since * perSecond >= burst;
    }

    double tokens = 0;
    std::optional<Clock::time_point> last;  // unset: never used, so full

private:
    void Refill(Clock::time_point now, double burst, double perSecond) {
        if (!last) {
            tokens = burst;
        } else if (now > *last) {
            tokens = std::min(burst, tokens + std::chrono::duration<double>(now - *last).count() * perSecond);
        }
        last = now;
    }
};

}  // namespace server
