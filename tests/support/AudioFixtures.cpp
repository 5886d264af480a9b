// Test sound files, the offline audio system and measures on rendered blocks.
#include "support/AudioFixtures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace audiotest {

namespace {

// Makes sounds whose samples tell where they came from, mixes them on demand and measures the
// result. The writers all open their file here, which creates missing folders and throws when the
// file can't be opened. OfflineAudio loads such files and RenderBlocks mixes them into interleaved
// stereo; Left and Tail cut that down for the measures. Level and ramp files are read back sample
// by sample, while the other measures fit, correlate or count over many samples.
SNDFILE* OpenForWriting(const std::filesystem::path& path, int format, int rate, int channels) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
    return file;
}

// Mono PCM16 WAV; value(frame) in -1 .. 1 is rounded to the nearest 1/32768 here rather than
// scaled by libsndfile, so levels and ramps read back exactly.
void WriteWav16(const std::filesystem::path& path, int frames, int rate,
                const std::function<float(int)>& value) {
    SNDFILE* file = OpenForWriting(path, kWav16, rate, 1);
    std::vector<short> data(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // The top is 32767 / 32768 because +1.0 would round to 32768, one more than a short holds.
        // So 1.0 is stored as 32767, -1.0 as -32768 and 0.125 as 4096.
        const double v = std::clamp(static_cast<double>(value(i)), -1.0, 32767.0 / 32768.0);
        data[static_cast<size_t>(i)] = static_cast<short>(std::lround(v * 32768.0));
    }
    // The writef calls count frames, not single samples; with one channel the two are the same.
    sf_writef_short(file, data.data(), frames);
    sf_close(file);
}

}  // namespace

// Hands libsndfile floats and leaves the conversion to the file's format to it, so lossy and
// 16-bit formats don't read back exactly. Use WriteLevel or WriteRamp where a sample must be
// exact.
void WriteSound(const std::filesystem::path& path, int format, int rate, int channels, int frames,
                const std::function<float(int, int)>& value) {
    SNDFILE* file = OpenForWriting(path, format, rate, channels);
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        // Interleaved: with two channels, frame 3 fills items 6 and 7.
        for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i) * channels + c] = value(i, c);
    }
    sf_writef_float(file, data.data(), frames);
    sf_close(file);
}

void WriteSine(const std::filesystem::path& path, int format, double hz, double seconds, int rate,
               float amplitude) {
    // A part of a frame is cut off. The sine starts at phase 0 and may stop in mid-period.
    const int frames = static_cast<int>(seconds * rate);
    WriteSound(path, format, rate, 1, frames, [&](int i, int) {
        return amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
    });
}

void WriteLevel(const std::filesystem::path& path, double ms, float level, int rate) {
    // 10 ms at 48000 give 480 frames.
    WriteWav16(path, static_cast<int>(ms * rate / 1000.0), rate, [level](int) { return level; });
}

void WriteRamp(const std::filesystem::path& path, int frames, int rate) {
    // The ramp starts again every 32768 frames, about 0.68 s at 48000, so a sample names its frame
    // only up to whole turns.
    WriteWav16(path, frames, rate, [](int i) { return static_cast<float>(i % 32768) / 32768.0f; });
}

// Rounding takes up small float errors from mixing. The sample must have been played at full
// volume, as a gain would turn it into another frame's number.
int RampFrame(float sample) { return static_cast<int>(std::lround(sample * 32768.0)); }

double RampOffset(float sample, double expected) {
    // The remainder brings the difference into -16384 .. 16384. For ramp frame 5 where 32766 was
    // expected, 5 - 32766 = -32761 becomes 7: seven frames ahead, across the wrap.
    return std::remainder(RampFrame(sample) - expected, 32768.0);
}

std::vector<float> RenderBlocks(engine::AudioSystem& system, int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    // 600 frames are asked for as 256, 256 and 88; the last call must not write past the buffer.
    for (int done = 0; done < frames; done += kBlock) {
        system.Render(out.data() + static_cast<size_t>(done) * 2, std::min(kBlock, frames - done));
    }
    return out;
}

OfflineAudio::OfflineAudio(int rate) : m_Rate(rate) {
    engine::OutputConfig config;
    config.mode = engine::OutputConfig::Mode::Offline;
    config.sampleRate = rate;
    // Thrown rather than asserted, so the benchmarks use the helper without the test framework.
    if (m_System.Init(32, config) != engine::AudioResult::OK) {
        throw std::runtime_error("offline audio output did not start");
    }
}

engine::SoundPtr OfflineAudio::Load(const std::filesystem::path& path, unsigned mode) {
    auto made = m_System.CreateSound(path, mode);
    // Throwing here spares the callers a check of each sound they load.
    if (made.result != engine::AudioResult::OK) {
        throw std::runtime_error("cannot load sound " + path.string());
    }
    return made.sound;
}

std::vector<float> Left(const std::vector<float>& stereo) {
    std::vector<float> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return left;
}

std::vector<float> Tail(const std::vector<float>& stereo, int frames) {
    // A request for more than there is returns the whole input.
    const size_t n = std::min(stereo.size(), static_cast<size_t>(frames) * 2);
    return std::vector<float>(stereo.end() - static_cast<std::ptrdiff_t>(n), stereo.end());
}

double ZeroCrossingHz(const std::vector<float>& mono, int rate) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = 1; i < mono.size(); ++i) {
        // Strict on one side only, so a sample of exactly 0 on the way up counts once.
        if (mono[i - 1] < 0.0f && mono[i] >= 0.0f) {
            // Straight line between the two samples: from -0.25 to 0.75 the crossing lies -0.25 /
            // -1 = 0.25 of a frame after i - 1.
            const double t = static_cast<double>(i - 1) + mono[i - 1] / (mono[i - 1] - mono[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    // One crossing spans no period, and the division below would be by zero.
    if (crossings < 2) return 0.0;
    // n crossings enclose n - 1 periods: 11 crossings over 480 frames at 48000 give 10 * 48000 /
    // 480 = 1000 Hz.
    return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

double Rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Fits a sine of any phase plus a constant, then compares the power left over with the power of
// the fitted sine. hz must lie strictly between 0 and half the rate, otherwise the sine column
// vanishes and the elimination divides by zero.
double ThdNDb(const std::vector<float>& mono, double hz, int rate) {
    // Least squares on sin, cos and 1.
    double m[3][3] = {};
    double v[3] = {};
    for (size_t i = 0; i < mono.size(); ++i) {
        const double w = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        const double basis[3] = {std::sin(w), std::cos(w), 1.0};
        for (int r = 0; r < 3; ++r) {
            // Builds the normal equations: m holds the products of the basis functions, v their
            // products with the signal.
            v[r] += basis[r] * mono[i];
            for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
        }
    }
    // Gaussian elimination of the 3 x 3 system.
    for (int col = 0; col < 3; ++col) {
        for (int row = col + 1; row < 3; ++row) {
            const double f = m[row][col] / m[col][col];
            for (int c = col; c < 3; ++c) m[row][c] -= f * m[col][c];
            v[row] -= f * v[col];
        }
    }
    double x[3] = {};
    // From the last row up, as each row needs the unknowns after it.
    for (int row = 2; row >= 0; --row) {
        double sum = v[row];
        for (int c = row + 1; c < 3; ++c) sum -= m[row][c] * x[c];
        x[row] = sum / m[row][row];
    }
    double residual = 0;
    double fundamental = 0;
    for (size_t i = 0; i < mono.size(); ++i) {
        const double w = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        const double fit = x[0] * std::sin(w) + x[1] * std::cos(w);
        fundamental += fit * fit;
        // The constant x[2] is taken out here and is not part of fit, so an offset counts neither
        // as noise nor as signal.
        const double r = mono[i] - fit - x[2];
        residual += r * r;
    }
    // Both sums are powers, hence 10 and not 20: an error of 1 % in amplitude is 0.0001 in power,
    // -40 dB.
    return 10.0 * std::log10(residual / fundamental);
}

// Cross-correlation: each whole lag is scored by the sum of products, and the best is refined with
// a parabola through its two neighbours.
double DelayFrames(const std::vector<float>& original, const std::vector<float>& heard, int maxLag) {
    // Silence in the original adds nothing: only its sounding frames are matched.
    std::vector<size_t> sounding;
    for (size_t i = 0; i < original.size(); ++i) {
        if (original[i] != 0.0f) sounding.push_back(i);
    }
    auto score = [&](int lag) {
        double sum = 0;
        for (size_t i : sounding) {
            const auto j = static_cast<std::ptrdiff_t>(i) + lag;
            // Frames shifted outside the heard samples add nothing to the score.
            if (j < 0 || j >= static_cast<std::ptrdiff_t>(heard.size())) continue;
            sum += static_cast<double>(original[i]) * heard[static_cast<size_t>(j)];
        }
        return sum;
    };
    int best = 0;
    // Starting from lag 0 with a strict comparison below means that silence, where all scores are
    // equal, gives a delay of 0.
    double bestScore = score(0);
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        const double s = score(lag);
        if (s > bestScore) {
            bestScore = s;
            best = lag;
        }
    }
    const double before = score(best - 1);
    const double after = score(best + 1);
    const double curve = before - 2 * bestScore + after;
    // The peak of the parabola. With scores 2, 4 and 3, curve is -3 and the shift 0.5 * -1 / -3 =
    // 0.17 towards the higher neighbour. Without a downward curve there is no peak to refine.
    return best + (curve < 0 ? 0.5 * (before - after) / curve : 0.0);
}

double MeanContentOffset(const std::vector<float>& source, const std::vector<float>& heardStereo,
                         const std::vector<double>& positions, int block, int window, int search) {
    double sum = 0;
    int found = 0;
    for (size_t b = 0; b < positions.size(); ++b) {
        const size_t first = b * static_cast<size_t>(block);
        // Stops at the first block whose window would run past the rendered samples; the mean
        // covers the blocks before it.
        if ((first + static_cast<size_t>(window)) * 2 > heardStereo.size()) break;
        double best = -1;
        int bestLag = 0;
        for (int lag = -search; lag <= search; ++lag) {
            const auto at = static_cast<std::ptrdiff_t>(std::lround(positions[b])) + lag;
            // Only lags whose whole window lies inside the source are compared.
            if (at < 0 || at + window > static_cast<std::ptrdiff_t>(source.size())) continue;
            double dot = 0;
            double energy = 0;
            for (int i = 0; i < window; ++i) {
                const double x = source[static_cast<size_t>(at + i)];
                dot += x * heardStereo[2 * (first + static_cast<size_t>(i))];
                energy += x * x;
            }
            // Divided by the source's strength, so that a loud passage doesn't win over the
            // matching one. The heard window is the same for every lag and needs no such division.
            // The tiny term keeps a silent source window from dividing by zero.
            const double score = dot / std::sqrt(energy + 1e-12);
            if (score > best) {
                best = score;
                bestLag = lag;
            }
        }
        sum += bestLag;
        ++found;
    }
    return found > 0 ? sum / found : 0.0;
}

// Reads the first frame's header to find its length and drops that frame if it carries a tag. The
// bytes must begin with a frame header; nothing is skipped to find one.
std::string WithoutInfoFrame(const std::string& mp3) {
    static const int kBitrates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kBitrates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int kRates[] = {44100, 48000, 32000, 0};
    if (mp3.size() < 4) return mp3;
    const auto b1 = static_cast<unsigned char>(mp3[1]);
    const auto b2 = static_cast<unsigned char>(mp3[2]);
    const int version = (b1 >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int bitrate = (version == 3 ? kBitrates1 : kBitrates2)[b2 >> 4] * 1000;
    int rate = kRates[(b2 >> 2) & 3];
    if (version == 2) rate /= 2;
    if (version == 0) rate /= 4;
    // A zero from the tables means the length can't be worked out, so the bytes are returned as
    // they are.
    if (bitrate == 0 || rate == 0) return mp3;
    // MPEG-1 at 128 kbit/s and 44100: 144 * 128000 / 44100 = 417, or 418 with the padding bit. The
    // lower versions have half as many samples in a frame, hence 72.
    const size_t length = static_cast<size_t>((version == 3 ? 144 : 72) * bitrate / rate + ((b2 >> 1) & 1));
    // The search is kept to the first frame, so the same letters in later audio data don't count.
    const std::string first = mp3.substr(0, length);
    if (first.find("Xing") == std::string::npos && first.find("Info") == std::string::npos) return mp3;
    return mp3.substr(length);
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // done() is asked before the clock, so it is called at least once even with no time to wait.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace audiotest
