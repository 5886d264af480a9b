// The per-player counting and the accuracy and stability arithmetic, in single precision.
#include "game/PlayerData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/GameRules.h"

namespace {

// A score never wraps, whatever points the server configured.
int SaturatingAdd(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(
        std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void PlayerData::CalculatePlayerScore(Judge judgement) {
    if (judgement == Judge::Perfect) {
        ++perfectNum;
    } else if (judgement == Judge::Good) {
        ++goodNum;
    } else if (judgement == Judge::Miss) {
        combo = 0;
        ++missNum;
        return;
    } else {
        return;  // None matched no chip: nothing to count
    }
    ++combo;
    score = SaturatingAdd(score, GameRules::GetScore(judgement, combo));
    if (combo > maxComboNum) maxComboNum = combo;
}

void PlayerData::AddFeverScore(int points) { feverScore = SaturatingAdd(feverScore, points); }

void PlayerData::CalcAccurate(float e) {
    if (!std::isfinite(e)) return;
    m_HitOffsetSum += e * e;
    ++m_HitOffsetCount;
    m_HitVariance = m_HitOffsetSum / static_cast<float>(m_HitOffsetCount);
    const float a = 1.0f - m_HitVariance / 10000.0f;
    m_Accurate = a > 0.0f ? a * 100.0f : 0.0f;
}

void PlayerData::CalcStable(float e) {
    // A NaN would break the ordering of the list.
    if (!std::isfinite(e)) return;
    // Inserted in place: the same order a full sort gives, without sorting at every hit.
    m_HitOffset.insert(std::upper_bound(m_HitOffset.begin(), m_HitOffset.end(), e), e);
    const size_t n = m_HitOffset.size();
    if (n < 2) {
        m_Stable = 0.0f;  // one error has no spread yet
        return;
    }
    const float earliest = m_HitOffset.front();
    float spread = 0.0f;
    for (size_t i = 1; i < n; ++i) spread += m_HitOffset[i] - earliest;
    const float a = 1.0f - (spread / static_cast<float>(n - 1)) / 400.0f;
    m_Stable = a > 0.0f ? a * 100.0f : 0.0f;
}

void PlayerData::Reserve(size_t chips, size_t drumChips) {
    m_HitOffset.reserve(drumChips);
    m_HitChipList.reserve(drumChips);
    m_HitChipMask.reserve(chips);
}

void PlayerData::AddHitChip(int chipIndex) {
    if (chipIndex < 0 || ContainsHitChip(chipIndex)) return;
    const auto index = static_cast<size_t>(chipIndex);
    if (index >= m_HitChipMask.size()) m_HitChipMask.resize(index + 1);
    m_HitChipMask[index] = true;
    m_HitChipList.push_back(chipIndex);
}

bool PlayerData::ContainsHitChip(int chipIndex) const {
    if (chipIndex < 0) return false;
    const auto index = static_cast<size_t>(chipIndex);
    return index < m_HitChipMask.size() && m_HitChipMask[index];
}
