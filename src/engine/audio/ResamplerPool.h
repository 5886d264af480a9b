// The variable-rate resamplers the voices borrow: few voices need one at a time (music, a preview,
// the synthesizer, a pitched sample), and each weighs a quarter of a megabyte, so they are made
// once with the mixer and lent out. Lending and taking back never allocate.
#pragma once

#include <memory>
#include <vector>

#include "engine/audio/Resampler.h"

namespace engine {

class ResamplerPool {
public:
    explicit ResamplerPool(int count);
    // Null when every resampler is lent out.
    Resampler* Take();
    void Give(Resampler* resampler);
    int Free() const { return static_cast<int>(m_Free.size()); }

private:
    std::vector<std::unique_ptr<Resampler>> m_All;
    std::vector<Resampler*> m_Free;
};

}  // namespace engine
