// Band-limited sample-rate conversion on libsoxr, the one converter of the sound layer: a sample is
// converted once when it is made, and a playing stream runs through a variable-rate resampler whose
// ratio may change at every block without a click.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

class Resampler {
public:
    // Fills `frames` input frames (the resampler's channel count, interleaved); never fewer.
    using PullFn = void (*)(void* user, float* out, int frames);

    static constexpr double kMaxRatio = 4.0;  // input frames per output frame, at most
    static constexpr int kMaxPull = 256;      // input frames asked for per pull, at most

    // A whole sample to another rate; `in` holds `channels` interleaved samples per frame.
    static std::vector<float> Convert(const std::vector<float>& in, int channels, int inRate, int outRate);

    explicit Resampler(int channels);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    bool Valid() const { return m_Soxr != nullptr; }
    // Input frames per output frame, from the next output frame on; clamped to (0, kMaxRatio].
    void SetRatio(double ratio);
    double Ratio() const { return m_Ratio; }
    // Makes exactly `frames` output frames, pulling input as it needs it.
    void Output(float* out, int frames, PullFn pull, void* user);
    // Input frames pulled so far; the next pull starts at this index.
    std::int64_t Pulled() const { return m_Pulled; }
    // The input index (counted like Pulled) whose content the next output frame carries.
    double NextOutputInput() const { return m_OutIndex - Lag() * m_Ratio; }
    // How far the filter delays what it passes, in output frames.
    static double Lag();

private:
    static std::size_t Input(void* self, const void** data, std::size_t requested);

    int m_Channels;
    void* m_Soxr = nullptr;  // soxr_t
    double m_Ratio = 1.0;
    double m_OutIndex = 0;  // input index of the next output frame, before the filter's delay
    std::int64_t m_Pulled = 0;
    std::vector<float> m_In;
    PullFn m_Pull = nullptr;
    void* m_User = nullptr;
};

}  // namespace engine
