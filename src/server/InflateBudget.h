// What inflating the frames of connections that have not logged in may cost: a budget of bytes per
// address and one shared by all of them, so that strangers sending frames that inflate to the
// limit cannot take the event loop from the players. Every frame may inflate a small part (more
// than any login needs) on its address's budget alone; beyond that it draws on the shared one too.
// The frames of a logged-in session never come here. Shared by every connection (a lock inside);
// the time is passed in.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/TokenBucket.h"

class FrameCodec;

namespace server {

class InflateBudget {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        // An address pays for the payload bytes it sends and for what they inflate to: two frames
        // at the request limit at once.
        double perAddressBurst = 2 << 20;
        double perAddressPerSecond = 256 << 10;
        // What all addresses together may inflate beyond each frame's own part.
        double sharedBurst = 4 << 20;
        double sharedPerSecond = 4 << 20;
        size_t ownPart = 16 << 10;
        size_t maxAddresses = 65536;
    };

    // A request decoded under the budget; without one, `reason` says why, and `refused` that it was
    // for what the frame inflates or would: the budget had too little left, or inflating stopped
    // at what was allowed (`logIt` then marks the first refusal of the address). `inflated`: what
    // decoding it inflated (0 when refused before).
    struct Outcome {
        std::optional<nlohmann::json> request;
        const char* reason = nullptr;
        bool refused = false;
        bool logIt = false;
        size_t inflated = 0;
    };

    static constexpr const char* refusedReason =
        "before a login, it sent a frame that inflates past the limit or its address's budget";

    InflateBudget() : InflateBudget(Limits{}) {}
    explicit InflateBudget(Limits limits) : m_Limits(limits) {}

    // What a frame of `payloadBytes` from `address` may inflate now, at most `most`; 0 when the
    // address has less left than the payload and its own part, and the frame is refused.
    size_t Allow(const std::string& address, size_t payloadBytes, size_t most, Clock::time_point now);
    // The frame was decoded: its payload and what it inflated are paid for. Frames decoded at once
    // on several threads may overdraw a budget by what they were allowed; it then refills from
    // below.
    void Charge(const std::string& address, size_t payloadBytes, size_t inflated, Clock::time_point now);
    // True for the first refusal of an address since its budget was last full.
    bool FirstRefusal(const std::string& address);

    // Allow, DecodeRequest with what was allowed as its limit, Charge.
    Outcome Decode(FrameCodec& codec, const std::string& address, std::string_view key,
                   std::string_view payload, size_t maxText, int maxDepth, Clock::time_point now);

    const Limits& GetLimits() const { return m_Limits; }

private:
    struct Address {
        TokenBucket bucket;
        bool refusalLogged = false;
    };

    const Limits m_Limits;
    std::mutex m_Lock;
    std::unordered_map<std::string, Address> m_Addresses;
    TokenBucket m_Shared;
};

}  // namespace server
