// Hit groups.
#include "scenes/parts/HitGroup.h"

#include "charts/CChip.h"

using Kessaro::EChannel;

// Gathers hits until the first one's window has run out, then hands back one verdict and starts
// empty again. Nothing closes a group by itself, so TakeIfDue has to be polled, with the same
// clock as Add.
void HitGroup::Add(const HitEvent& hit, double now_ms) {
    if (m_Hits.empty()) m_FirstHit_ms = now_ms;
    m_Hits.push_back(hit.m_Chip ? hit.m_Chip->Channel : EChannel::Invalid);
}

std::optional<HitGroup::Verdict> HitGroup::TakeIfDue(double now_ms) {
    // With a first hit at 1000, 1037.5 is still too early and 1038 is due.
    if (m_Hits.empty() || !(now_ms - m_FirstHit_ms > kWindow_ms)) return std::nullopt;
    bool kick = false, tom = false;
    for (EChannel c : m_Hits) {
        kick = kick || c == EChannel::BassDrum || c == EChannel::Snare;
        tom = tom || c == EChannel::FloorTom || c == EChannel::HighTom || c == EChannel::LowTom;
    }
    Verdict v;
    v.kickAndTom = kick && tom;
    v.hits = m_Hits.size();
    m_Hits.clear();
    return v;
}
