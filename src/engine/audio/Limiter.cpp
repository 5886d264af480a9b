// The look-ahead limiter.
#include "engine/audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace engine {

Limiter::Limiter(int sampleRate, int maxFrames)
    : m_LookAhead(std::max(1, static_cast<int>(std::lround(kLookAheadSeconds * sampleRate)))),
      m_Hold(static_cast<int>(std::lround(kHoldSeconds * sampleRate))),
      m_Release(static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * sampleRate)))),
      m_Need(static_cast<size_t>(std::max(maxFrames, 1)), 1.0f) {}

void Limiter::Process(float* io, int frames) {
    if (frames <= 0) return;
    frames = std::min(frames, static_cast<int>(m_Need.size()));
    bool over = false;
    for (int i = 0; i < frames; ++i) {
        const float peak = std::max(std::abs(io[2 * i]), std::abs(io[2 * i + 1]));
        m_Need[static_cast<size_t>(i)] = peak > kCeiling ? kCeiling / peak : 1.0f;
        over = over || peak > kCeiling;
    }
    if (!over && m_Gain == 1.0f) return;  // the usual case: untouched, to the bit
    const float look = static_cast<float>(m_LookAhead);
    float gain = m_Gain;
    for (int i = 0; i < frames; ++i) {
        // The lowest of the straight ramps that reach each coming peak's gain on that peak.
        float target = 1.0f;
        const int last = std::min(frames, i + m_LookAhead);
        for (int j = i; j < last; ++j) {
            const float need = m_Need[static_cast<size_t>(j)];
            if (need >= target) continue;
            target = std::min(target, need + (1.0f - need) * static_cast<float>(j - i) / look);
        }
        if (target <= gain * 1.001f) {
            gain = std::min(gain, target);  // needed now: held from here
            m_HoldLeft = m_Hold;
        } else if (m_HoldLeft > 0) {
            --m_HoldLeft;
        } else {
            // Back up by a steady share of the way in decibels, so a low gain rises as gently.
            gain = std::min(target, std::exp(std::log(gain) * (1.0f - m_Release)));
            if (gain > 0.9999f) gain = 1.0f;
        }
        io[2 * i] = std::clamp(io[2 * i] * gain, -kCeiling, kCeiling);
        io[2 * i + 1] = std::clamp(io[2 * i + 1] * gain, -kCeiling, kCeiling);
    }
    m_Gain = gain;
}

}  // namespace engine
