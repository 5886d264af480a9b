// The windowed-sinc sample-rate converter. Common rate pairs (44.1 or 22.05 kHz to 48 kHz) have a
// short cycle of filter phases, which are computed once per conversion; other pairs interpolate a
// finely sampled filter.
#include "engine/audio/Resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace engine {
namespace {

constexpr int kZeroCrossings = 16;  // filter half-width, in zero crossings of the sinc
constexpr int kTableSteps = 256;    // steps per zero crossing of the sampled filter
constexpr int kMaxPhases = 4096;    // longest phase cycle worth precomputing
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

// sinc(u) times a Kaiser window; u in zero crossings.
double Kernel(double u) {
    u = std::abs(u);
    if (u >= kZeroCrossings) return 0.0;
    static const double norm = BesselI0(kKaiserBeta);
    const double sinc = u == 0.0 ? 1.0 : std::sin(kPi * u) / (kPi * u);
    const double r = u / kZeroCrossings;
    return sinc * BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / norm;
}

const std::array<float, kZeroCrossings * kTableSteps + 2>& KernelTable() {
    static const auto table = [] {
        std::array<float, kZeroCrossings * kTableSteps + 2> t{};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<float>(Kernel(static_cast<double>(i) / kTableSteps));
        return t;
    }();
    return table;
}

struct Plan {
    const std::vector<float>& in;
    int channels;
    std::int64_t inFrames;
    std::int64_t outFrames;
    double scale;      // filter cut-off, relative to the source's Nyquist frequency
    double halfWidth;  // in source frames
};

// Output frame i sits at source position i * m / l: whole frame n and phase p of l.
std::vector<float> ConvertPolyphase(const Plan& plan, std::int64_t l, std::int64_t m) {
    const int taps = static_cast<int>(std::ceil(plan.halfWidth));
    const int width = 2 * taps;
    // Each phase's weights sum to 1, so that a constant stays exactly that constant.
    std::vector<float> weights(static_cast<size_t>(l) * width);
    for (std::int64_t p = 0; p < l; ++p) {
        const double frac = static_cast<double>(p) / static_cast<double>(l);
        double sum = 0.0;
        float* w = &weights[static_cast<size_t>(p) * width];
        for (int j = 0; j < width; ++j) {
            w[j] = static_cast<float>(Kernel((frac - (j - (taps - 1))) * plan.scale));
            sum += w[j];
        }
        for (int j = 0; j < width; ++j) w[j] = static_cast<float>(w[j] / sum);
    }
    const int ch = plan.channels;
    std::vector<float> out(static_cast<size_t>(plan.outFrames) * ch, 0.0f);
    for (std::int64_t i = 0; i < plan.outFrames; ++i) {
        const std::int64_t pos = i * m;
        const std::int64_t first = pos / l - (taps - 1);
        const float* w = &weights[static_cast<size_t>(pos % l) * width];
        float* o = &out[static_cast<size_t>(i) * ch];
        if (first >= 0 && first + width <= plan.inFrames) {
            const float* src = &plan.in[static_cast<size_t>(first) * ch];
            for (int c = 0; c < ch; ++c) {
                float acc = 0.0f;
                for (int j = 0; j < width; ++j) acc += src[j * ch + c] * w[j];
                o[c] = acc;
            }
        } else {
            // Near the edges, frames outside the sample read as silence.
            for (int j = 0; j < width; ++j) {
                const std::int64_t k = first + j;
                if (k < 0 || k >= plan.inFrames) continue;
                for (int c = 0; c < ch; ++c) o[c] += plan.in[static_cast<size_t>(k) * ch + c] * w[j];
            }
        }
    }
    return out;
}

std::vector<float> ConvertInterpolated(const Plan& plan, double step) {
    const auto& table = KernelTable();
    const int ch = plan.channels;
    std::vector<float> out(static_cast<size_t>(plan.outFrames) * ch, 0.0f);
    std::vector<double> acc(static_cast<size_t>(ch));
    for (std::int64_t i = 0; i < plan.outFrames; ++i) {
        const double center = static_cast<double>(i) * step;
        const auto first = static_cast<std::int64_t>(std::ceil(center - plan.halfWidth));
        const auto last = static_cast<std::int64_t>(std::floor(center + plan.halfWidth));
        std::fill(acc.begin(), acc.end(), 0.0);
        double weightSum = 0.0;  // taps outside the sample count here too, so the edges are not lifted
        for (std::int64_t k = first; k <= last; ++k) {
            const double u = std::abs(center - static_cast<double>(k)) * plan.scale * kTableSteps;
            const auto index = static_cast<size_t>(u);
            if (index + 1 >= table.size()) continue;
            const double weight =
                table[index] + (table[index + 1] - table[index]) * (u - static_cast<double>(index));
            weightSum += weight;
            if (k < 0 || k >= plan.inFrames) continue;
            const float* frame = &plan.in[static_cast<size_t>(k) * ch];
            for (int c = 0; c < ch; ++c) acc[static_cast<size_t>(c)] += frame[c] * weight;
        }
        const double norm = weightSum > 0.0 ? 1.0 / weightSum : 0.0;
        for (int c = 0; c < ch; ++c) {
            out[static_cast<size_t>(i) * ch + c] = static_cast<float>(acc[static_cast<size_t>(c)] * norm);
        }
    }
    return out;
}

}  // namespace

std::vector<float> Resampler::Convert(const std::vector<float>& in, int channels, int inRate, int outRate) {
    if (channels <= 0 || inRate <= 0 || outRate <= 0) return {};
    if (inRate == outRate) return in;
    const std::int64_t inFrames = static_cast<std::int64_t>(in.size()) / channels;
    const double scale = std::min(1.0, static_cast<double>(outRate) / inRate) * kPassband;
    const Plan plan{
        in, channels, inFrames, (inFrames * outRate + inRate / 2) / inRate, scale, kZeroCrossings / scale};
    const std::int64_t g = std::gcd(inRate, outRate);
    const std::int64_t l = outRate / g;
    if (l <= kMaxPhases) return ConvertPolyphase(plan, l, inRate / g);
    return ConvertInterpolated(plan, static_cast<double>(inRate) / outRate);
}

}  // namespace engine
