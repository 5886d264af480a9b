// The libsoxr converter: high quality at a fixed ratio for samples, the variable-rate engine for
// playing streams. soxr's variable-rate filter delays its output by a fraction of a few frames; it
// is measured once so that positions name the frame that is heard.
#include "engine/audio/Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

soxr_t Handle(void* p) { return static_cast<soxr_t>(p); }

}  // namespace

std::vector<float> Resampler::Convert(const std::vector<float>& in, int channels, int inRate, int outRate) {
    if (channels <= 0 || inRate <= 0 || outRate <= 0) return {};
    if (inRate == outRate) return in;
    const auto inFrames = in.size() / static_cast<size_t>(channels);
    const auto outFrames =
        static_cast<size_t>((static_cast<std::int64_t>(inFrames) * outRate + inRate / 2) / inRate);
    std::vector<float> out((outFrames + 16) * static_cast<size_t>(channels), 0.0f);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    size_t used = 0;
    size_t made = 0;
    const soxr_error_t error =
        soxr_oneshot(inRate, outRate, static_cast<unsigned>(channels), in.data(), inFrames, &used, out.data(),
                     outFrames + 16, &made, &io, &quality, nullptr);
    if (error) return {};
    out.resize(std::min(made, outFrames) * static_cast<size_t>(channels));
    return out;
}

Resampler::Resampler(int channels)
    : m_Channels(channels), m_In(static_cast<size_t>(kMaxPull) * static_cast<size_t>(channels), 0.0f) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    soxr_t soxr =
        soxr_create(kMaxRatio, 1.0, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
    if (error || !soxr) return;
    if (soxr_set_input_fn(soxr, &Resampler::Input, this, kMaxPull)) {
        soxr_delete(soxr);
        return;
    }
    m_Soxr = soxr;
    // Its buffers grow to their largest once, here, rather than while a block is being mixed.
    std::vector<float> scratch(1024 * static_cast<size_t>(channels));
    const PullFn silence = [](void* self, float* out, int frames) {
        const int channels = static_cast<Resampler*>(self)->m_Channels;
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * channels, 0.0f);
    };
    for (int round = 0; round < 4; ++round) {
        for (double ratio : {kMaxRatio, 1.0 / kMaxRatio}) {
            SetRatio(ratio);
            Output(scratch.data(), 1024, silence, this);
        }
    }
    SetRatio(1.0);
}

Resampler::~Resampler() {
    if (m_Soxr) soxr_delete(Handle(m_Soxr));
}

void Resampler::SetRatio(double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0) return;
    ratio = std::min(ratio, kMaxRatio);
    if (ratio == m_Ratio) return;
    m_Ratio = ratio;
    // No slew: the new ratio holds from the next output frame, which keeps the index exact.
    if (m_Soxr) soxr_set_io_ratio(Handle(m_Soxr), ratio, 0);
}

void Resampler::Output(float* out, int frames, PullFn pull, void* user) {
    if (!m_Soxr || frames <= 0) {
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * m_Channels, 0.0f);
        return;
    }
    m_Pull = pull;
    m_User = user;
    size_t done = 0;
    while (done < static_cast<size_t>(frames)) {
        const size_t got = soxr_output(Handle(m_Soxr), out + done * static_cast<size_t>(m_Channels),
                                       static_cast<size_t>(frames) - done);
        if (got == 0) break;
        done += got;
    }
    if (done < static_cast<size_t>(frames)) {
        std::fill(out + done * static_cast<size_t>(m_Channels),
                  out + static_cast<std::ptrdiff_t>(frames) * m_Channels, 0.0f);
    }
    m_OutIndex += static_cast<double>(frames) * m_Ratio;
    m_Pull = nullptr;
    m_User = nullptr;
}

std::size_t Resampler::Input(void* self, const void** data, std::size_t requested) {
    auto* r = static_cast<Resampler*>(self);
    const int frames = static_cast<int>(std::min<std::size_t>(requested, kMaxPull));
    if (r->m_Pull) {
        r->m_Pull(r->m_User, r->m_In.data(), frames);
    } else {
        std::fill(r->m_In.begin(), r->m_In.begin() + frames * r->m_Channels, 0.0f);
    }
    r->m_Pulled += frames;
    *data = r->m_In.data();
    return static_cast<std::size_t>(frames);
}

double Resampler::Lag() {
    // A slow sine through a fresh resampler at ratio 1: the phase of what comes out is the delay.
    static const double lag = [] {
        Resampler probe(1);
        if (!probe.Valid()) return 0.0;
        constexpr double kPeriod = 480.0;
        struct Sine {
            std::int64_t next = 0;
        } sine;
        const std::int64_t start = probe.Pulled();
        sine.next = start;
        std::vector<float> out(4096);
        const double from = probe.m_OutIndex;
        probe.Output(
            out.data(), static_cast<int>(out.size()),
            [](void* user, float* o, int frames) {
                auto* s = static_cast<Sine*>(user);
                for (int i = 0; i < frames; ++i, ++s->next)
                    o[i] =
                        static_cast<float>(0.5 * std::sin(2 * M_PI * static_cast<double>(s->next) / 480.0));
            },
            &sine);
        // out[n] = 0.5 sin(2 pi (from + n - lag) / period), fitted over the settled part.
        double ss = 0, sc = 0, cc = 0, sy = 0, cy = 0;
        for (size_t n = 1024; n < out.size(); ++n) {
            const double w = 2 * M_PI * (from + static_cast<double>(n)) / kPeriod;
            const double s = std::sin(w), c = std::cos(w);
            ss += s * s;
            sc += s * c;
            cc += c * c;
            sy += s * out[n];
            cy += c * out[n];
        }
        const double det = ss * cc - sc * sc;
        const double a = (sy * cc - cy * sc) / det;
        const double b = (cy * ss - sy * sc) / det;
        // a sin w + b cos w = A sin(w + phi), phi = -2 pi lag / period
        return -std::atan2(b, a) * kPeriod / (2 * M_PI);
    }();
    return lag;
}

}  // namespace engine
