// The master's limiter, in place of a hard clip at full scale: it lowers the gain smoothly before a
// peak instead of flattening the wave, holds it while the peaks go on, and lets it back up slowly.
// It adds no delay: it looks ahead within the block being mixed, so a hit still sounds in the next
// block; only a peak at the very start of a block has to be met at once.
#pragma once

#include <vector>

namespace engine {

class Limiter {
public:
    static constexpr float kCeiling = 1.0f;
    static constexpr double kLookAheadSeconds = 0.002;
    static constexpr double kHoldSeconds = 0.025;  // longer than a bass note's period: no ripple
    static constexpr double kReleaseSeconds = 0.15;

    Limiter(int sampleRate, int maxFrames);
    // Limits `frames` frames of interleaved stereo in place: no sample ends beyond the ceiling.
    void Process(float* io, int frames);
    float Gain() const { return m_Gain; }

private:
    int m_LookAhead;
    int m_Hold;
    float m_Release;  // share of the way back to 1 per frame, in decibels
    float m_Gain = 1.0f;
    int m_HoldLeft = 0;
    std::vector<float> m_Need;
};

}  // namespace engine
