// The running results of one player in one play run: judgement counts, combo, score, and the two
// timing measures shown with the results, accuracy and stability.
#pragma once

#include <cstddef>
#include <vector>

#include "game/Judge.h"

class PlayerData {
public:
    int fullCredit = 0;  // score of an all-Perfect run of the song, set right after creation
    int score = 0;
    int feverScore = 0;  // added by the play logic, kept apart from score
    int combo = 0;       // Good or Perfect judgements in a row since the last Miss
    int perfectNum = 0;
    int goodNum = 0;
    int missNum = 0;
    int maxComboNum = 0;
    std::vector<float> m_HitOffset;  // signed errors (ms, positive = late) of judged hits, ascending
    int m_HitOffsetCount = 0;
    float m_HitOffsetSum = 0.0f;  // sum of the squared errors
    float m_HitVariance = 0.0f;   // mean squared error
    float m_Accurate = 0.0f;      // percent, 0 to 100
    float m_Stable = 0.0f;        // percent, 0 to 100

    // Counts one Miss, Good or Perfect; a Good or Perfect scores at the combo that includes it.
    void CalculatePlayerScore(Judge judgement);
    // Fever points of one hit; like the score, they never wrap.
    void AddFeverScore(int points);
    // Accuracy falls from 100 at perfect timing to 0 at a root-mean-square error of 100 ms.
    void CalcAccurate(float error_ms);
    // Stability falls from 100 when every error is the same to 0 when the errors lie 400 ms or
    // more above the earliest one on average; it needs two errors.
    void CalcStable(float error_ms);

    // Room for the hits of a song of that many chips, that many of them drum chips, so that a hit
    // never grows a list.
    void Reserve(size_t chips, size_t drumChips);

    // The chips (indexes in the song's chip list) this player has hit, in the order hit.
    void AddHitChip(int chipIndex);
    bool ContainsHitChip(int chipIndex) const;
    const std::vector<int>& HitChipList() const { return m_HitChipList; }

private:
    std::vector<int> m_HitChipList;
    // Looked up for every visible chip at every pad hit, so by index rather than by search.
    std::vector<bool> m_HitChipMask;
};
