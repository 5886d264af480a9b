// The resamplers lent to voices.
#include "engine/audio/ResamplerPool.h"

namespace engine {

// Makes stereo resamplers up front and lends them as raw pointers from a free list, the last one
// returned going out first; m_All owns them throughout, and one that fails to initialise is left
// out, so the pool may hold fewer than `count`.
ResamplerPool::ResamplerPool(int count) {
    m_All.reserve(static_cast<size_t>(count));
    m_Free.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto resampler = std::make_unique<Resampler>(2);
        if (!resampler->Valid()) continue;
        m_Free.push_back(resampler.get());
        m_All.push_back(std::move(resampler));
    }
}

Resampler* ResamplerPool::Take() {
    if (m_Free.empty()) return nullptr;
    Resampler* resampler = m_Free.back();
    m_Free.pop_back();
    return resampler;
}

void ResamplerPool::Give(Resampler* resampler) {
    if (resampler) m_Free.push_back(resampler);  // capacity is reserved for all of them
}

}  // namespace engine
