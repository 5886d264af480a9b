// The hits a lane scene draws within a short window of the first one: a group that holds both a
// kick (bass drum or snare) and a tom flashes the lane lines, and a big one also plays the big
// effect and shakes the camera. The group keeps each hit's channel, not its chip: the chips of
// write mode are gone after a restart while a group may still wait for its window to end.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "charts/EChannel.h"
#include "game/HitEvent.h"

class HitGroup {
public:
    static constexpr double kWindow_ms = 37.5;
    // Hits in a group that also plays the big effect.
    static constexpr size_t kBigGroup = 3;

    struct Verdict {
        bool kickAndTom = false;  // the lane lines flash
        size_t hits = 0;
        bool Big() const { return kickAndTom && hits >= kBigGroup; }
    };

    HitGroup() { m_Hits.reserve(32); }

    // now_ms: the run's clock; the first hit of an empty group starts its window.
    void Add(const HitEvent& hit, double now_ms);
    bool Empty() const { return m_Hits.empty(); }
    size_t Count() const { return m_Hits.size(); }
    double FirstHitTime() const { return m_FirstHit_ms; }
    // What the group meant, and the group emptied, once more than the window has passed.
    std::optional<Verdict> TakeIfDue(double now_ms);
    // The first hit's time back to 0 (every chip of the scene was parked); the hits stay.
    void ResetFirstHitTime() { m_FirstHit_ms = 0; }

private:
    // Invalid for a hit without a chip.
    std::vector<Kessaro::EChannel> m_Hits;
    double m_FirstHit_ms = 0;
};
