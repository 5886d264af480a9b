// Converts a whole sample to the output rate once, when it is created, with a windowed-sinc filter,
// so that playing a sample costs no rate conversion and sounds as clean as the file.
#pragma once

#include <vector>

namespace engine {

class Resampler {
public:
    // `in` holds `channels` interleaved samples per frame; the result has the same layout.
    static std::vector<float> Convert(const std::vector<float>& in, int channels, int inRate, int outRate);
};

}  // namespace engine
