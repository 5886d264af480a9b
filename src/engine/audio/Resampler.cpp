// The windowed-sinc sample-rate converter.
#include "engine/audio/Resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace engine {
namespace {

constexpr int kZeroCrossings = 16;  // filter half-width, in zero crossings of the sinc
constexpr int kPhases = 256;        // table steps per zero crossing
constexpr double kKaiserBeta = 7.0;
constexpr double kPassband = 0.96;  // of the lower Nyquist frequency, leaving room for the transition
constexpr double kPi = 3.14159265358979323846;

double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-12) break;
    }
    return sum;
}

// sinc(u) times a Kaiser window over |u| <= kZeroCrossings, sampled every 1/kPhases.
const std::array<float, kZeroCrossings * kPhases + 2>& KernelTable() {
    static const auto table = [] {
        std::array<float, kZeroCrossings * kPhases + 2> t{};
        const double norm = BesselI0(kKaiserBeta);
        for (size_t i = 0; i < t.size(); ++i) {
            const double u = static_cast<double>(i) / kPhases;
            if (u >= kZeroCrossings) {
                t[i] = 0.0f;
                continue;
            }
            const double sinc = u == 0.0 ? 1.0 : std::sin(kPi * u) / (kPi * u);
            const double r = u / kZeroCrossings;
            const double window = BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / norm;
            t[i] = static_cast<float>(sinc * window);
        }
        return t;
    }();
    return table;
}

}  // namespace

std::vector<float> Resampler::Convert(const std::vector<float>& in, int channels, int inRate, int outRate) {
    if (channels <= 0 || inRate <= 0 || outRate <= 0) return {};
    if (inRate == outRate) return in;
    const auto& table = KernelTable();
    const std::int64_t inFrames = static_cast<std::int64_t>(in.size()) / channels;
    const std::int64_t outFrames = (inFrames * outRate + inRate / 2) / inRate;
    const double step = static_cast<double>(inRate) / outRate;  // source frames per output frame
    const double scale = std::min(1.0, static_cast<double>(outRate) / inRate) * kPassband;
    const double halfWidth = kZeroCrossings / scale;  // in source frames
    std::vector<float> out(static_cast<size_t>(outFrames) * channels, 0.0f);
    std::vector<double> acc(static_cast<size_t>(channels));
    for (std::int64_t i = 0; i < outFrames; ++i) {
        const double center = static_cast<double>(i) * step;
        // Taps outside the sample read silence, but still count in the weight sum, which makes the
        // filter's gain exactly 1 at every phase without lifting the edges.
        const auto first = static_cast<std::int64_t>(std::ceil(center - halfWidth));
        const auto last = static_cast<std::int64_t>(std::floor(center + halfWidth));
        std::fill(acc.begin(), acc.end(), 0.0);
        double weightSum = 0.0;
        for (std::int64_t k = first; k <= last; ++k) {
            const double u = std::abs(center - static_cast<double>(k)) * scale * kPhases;
            const auto index = static_cast<size_t>(u);
            if (index + 1 >= table.size()) continue;
            const double frac = u - static_cast<double>(index);
            const double weight = table[index] + (table[index + 1] - table[index]) * frac;
            weightSum += weight;
            if (k < 0 || k >= inFrames) continue;
            const float* frame = &in[static_cast<size_t>(k) * channels];
            for (int c = 0; c < channels; ++c) acc[static_cast<size_t>(c)] += frame[c] * weight;
        }
        const double norm = weightSum > 0.0 ? 1.0 / weightSum : 0.0;
        for (int c = 0; c < channels; ++c) {
            out[static_cast<size_t>(i) * channels + c] =
                static_cast<float>(acc[static_cast<size_t>(c)] * norm);
        }
    }
    return out;
}

}  // namespace engine
