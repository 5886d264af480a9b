// The master's limiter, in place of a hard clip at full scale: it lowers the gain smoothly before a
// peak instead of flattening the wave, and lets it back up slowly. It adds no delay: it looks ahead
// within the block being mixed, so a hit still sounds in the next block; only a peak at the very
// start of a block has to be met at once.
#pragma once

#include <vector>

namespace engine {

class Limiter {
public:
    static constexpr float kCeiling = 1.0f;
    static constexpr double kLookAheadSeconds = 0.002;
    static constexpr double kReleaseSeconds = 0.08;

    Limiter(int sampleRate, int maxFrames);
    // Limits `frames` frames of interleaved stereo in place: no sample ends beyond the ceiling.
    void Process(float* io, int frames);
    float Gain() const { return m_Gain; }

private:
    int m_LookAhead;
    float m_Release;  // share of the way back to 1 per frame
    float m_Gain = 1.0f;
    std::vector<float> m_Need;
};

}  // namespace engine
