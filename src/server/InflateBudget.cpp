// The inflate budgets of anonymous connections: looked at before a frame is decoded, paid from
// after, by what it really cost.
#include "server/InflateBudget.h"

#include <algorithm>
#include <cmath>

#include "net/FrameCodec.h"
#include "server/ServerJson.h"

namespace server {

size_t InflateBudget::Allow(const std::string& address, size_t payloadBytes, size_t most,
                            Clock::time_point now) {
    const auto& l = m_Limits;
    std::lock_guard lock(m_Lock);
    auto it = m_Addresses.find(address);
    if (it == m_Addresses.end()) {
        if (m_Addresses.size() >= l.maxAddresses) {
            std::erase_if(m_Addresses, [&](auto& entry) {
                return entry.second.bucket.Full(now, l.perAddressBurst, l.perAddressPerSecond);
            });
            if (m_Addresses.size() >= l.maxAddresses) return 0;
        }
        it = m_Addresses.emplace(address, Address{}).first;
    }
    Address& a = it->second;
    // A budget that has refilled starts a new spell: its next refusal is news again.
    if (a.bucket.Full(now, l.perAddressBurst, l.perAddressPerSecond)) a.refusalLogged = false;
    const double own =
        a.bucket.Available(now, l.perAddressBurst, l.perAddressPerSecond) - static_cast<double>(payloadBytes);
    if (own < static_cast<double>(l.ownPart)) return 0;
    const double shared = std::max(0.0, m_Shared.Available(now, l.sharedBurst, l.sharedPerSecond));
    return static_cast<size_t>(
        std::floor(std::min({static_cast<double>(most), own, static_cast<double>(l.ownPart) + shared})));
}

void InflateBudget::Charge(const std::string& address, size_t payloadBytes, size_t inflated,
                           Clock::time_point now) {
    const auto& l = m_Limits;
    std::lock_guard lock(m_Lock);
    // Made again when it was forgotten in between: what was spent is never forgotten.
    auto& bucket = m_Addresses[address].bucket;
    bucket.Available(now, l.perAddressBurst, l.perAddressPerSecond);
    bucket.Spend(static_cast<double>(payloadBytes + inflated));
    m_Shared.Available(now, l.sharedBurst, l.sharedPerSecond);
    if (inflated > l.ownPart) m_Shared.Spend(static_cast<double>(inflated - l.ownPart));
}

bool InflateBudget::FirstRefusal(const std::string& address) {
    std::lock_guard lock(m_Lock);
    const auto it = m_Addresses.find(address);
    if (it == m_Addresses.end() || it->second.refusalLogged) return false;
    it->second.refusalLogged = true;
    return true;
}

InflateBudget::Outcome InflateBudget::Decode(FrameCodec& codec, const std::string& address,
                                             std::string_view key, std::string_view payload, size_t maxText,
                                             int maxDepth, Clock::time_point now) {
    Outcome out;
    const size_t allowed = Allow(address, payload.size(), maxText, now);
    if (allowed == 0) {
        out.reason = refusedReason;
        out.refused = true;
        out.logIt = FirstRefusal(address);
        return out;
    }
    out.request = DecodeRequest(codec, key, payload, allowed, maxDepth, out.reason);
    out.inflated = codec.LastInflated();
    Charge(address, payload.size(), out.inflated, now);
    // Stopped at what it was allowed, the request limit or less: a stranger's frame that costs what
    // a bomb does.
    if (!out.request && codec.LastReachedCap()) {
        out.reason = refusedReason;
        out.refused = true;
        out.logIt = FirstRefusal(address);
    }
    return out;
}

}  // namespace server
