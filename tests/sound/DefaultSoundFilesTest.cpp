// The default sounds the build renders into its data folder: every file the settings' tables name,
// in the layout the sound front copies from, decodable and audible; the piano keys in tune.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/LocalConfig.h"
#include "engine/audio/Decoder.h"

namespace {

const std::filesystem::path kData = CHIPFALL_BUILD_DATA_DIR;

struct Decoded {
    int rate = 0;
    std::vector<float> samples;  // first channel
};

// A failure to read or open the file gives rate 0 and no samples. Callers notice it by the rate or
// by a peak of 0.
Decoded Decode(const std::filesystem::path& path) {
    auto file = engine::Decoder::ReadFile(path);
    if (file.result != engine::AudioResult::OK) return {};
    auto opened = engine::Decoder::Open(file.bytes, true);
    if (opened.result != engine::AudioResult::OK) return {};
    Decoded d;
    d.rate = opened.decoder->SampleRate();
    const int channels = opened.decoder->Channels();
    const auto all = opened.decoder->ReadAll();
    // Samples of the channels are interleaved, so a step of `channels` stays on the first: from L0
    // R0 L1 R1 it takes L0 and L1. The size of the result is therefore a count of frames, and size
    // divided by rate is the length in seconds.
    for (size_t i = 0; i < all.size(); i += static_cast<size_t>(channels)) d.samples.push_back(all[i]);
    return d;
}

float Peak(const std::vector<float>& s) {
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    return peak;
}

// The fundamental, searched within a fifth of `expected` by normalised autocorrelation.
double Pitch(const std::vector<float>& x, int rate, double expected) {
    // A lag is a period in samples, so the higher frequency gives the shorter lag. For 440 Hz at a
    // rate of 44100 the search runs from 66 to 150, around the true period of about 100. The range
    // stops short of half and double the frequency, which keeps octave errors out.
    const int minLag = static_cast<int>(rate / (expected * 1.5));
    const int maxLag = static_cast<int>(rate / (expected / 1.5));
    // Stopping maxLag samples early keeps x[i + lag] inside the data and compares the same number
    // of samples at each lag. `x` must be longer than maxLag, or this unsigned subtraction wraps
    // round.
    const size_t n = x.size() - static_cast<size_t>(maxLag);
    double best = -2;
    int bestLag = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        double s = 0, a = 0, b = 0;
        for (size_t i = 0; i < n; ++i) {
            s += x[i] * x[i + lag];
            a += x[i] * x[i];
            b += x[i + lag] * x[i + lag];
        }
        // Dividing by the energy of both stretches keeps a decaying note from favouring short
        // lags. The tiny term avoids a division by zero in silence.
        const double r = s / std::sqrt(a * b + 1e-20);
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    return static_cast<double>(rate) / bestLag;
}

}  // namespace

TEST(SoundData, EveryDefaultSoundIsThereForBothToneQualities) {
    // Comes first because the tables are read through LocalConfig's pointers right after it.
    LocalConfig::Init();
    const auto& interfaceKeys = *LocalConfig::defaultEffect;
    const auto& folders = *LocalConfig::quality;
    const std::filesystem::path base = kData / "DefaultSound";
    int interfaceFiles = 0;
    int drumFiles = 0;
    for (const auto& [key, file] : LocalConfig::DefaultSoundTable()) {
        SCOPED_TRACE(std::string(key));
        const std::string name(file);
        // Interface sounds exist once, directly in the base folder. All the other sounds must be
        // there in both quality folders.
        if (std::find(interfaceKeys.begin(), interfaceKeys.end(), std::string(key)) != interfaceKeys.end()) {
            const auto d = Decode(base / name);
            EXPECT_GT(Peak(d.samples), 0.1f) << "an interface sound at the folder's top";
            ++interfaceFiles;
            continue;
        }
        const auto high = Decode(base / folders.at("22kHz") / name);
        const auto low = Decode(base / folders.at("11kHz") / name);
        EXPECT_GT(Peak(high.samples), 0.05f);
        EXPECT_GT(Peak(low.samples), 0.05f);
        EXPECT_GT(high.rate, low.rate) << "the 11kHz set is the lower quality";
        for (const auto* d : {&high, &low}) {
            EXPECT_LE(d->samples.size(), static_cast<size_t>(d->rate) * 3)
                << "a pad sound of a few seconds at most";
        }
        ++drumFiles;
    }
    // The counts catch a table that is empty or has lost entries, for which the loop above would
    // pass without checking them.
    EXPECT_EQ(interfaceFiles, 7);
    EXPECT_EQ(drumFiles, 12);
}

TEST(SoundData, PianoKeysAreAllThereAndFileINamesNoteIPlus21) {
    const std::filesystem::path folder = kData / "Data";
    for (int i = 0; i < 88; ++i) {
        SCOPED_TRACE(i);
        const auto d = Decode(folder / (std::to_string(i) + ".dat"));
        // Fatal, unlike the checks after it: the second loop divides the data by this rate and
        // cuts a window from the samples.
        ASSERT_GT(d.rate, 0) << "decodes by content";
        EXPECT_GT(Peak(d.samples), 0.05f);
        EXPECT_LE(d.samples.size(), static_cast<size_t>(d.rate) * 3);
    }
    // A file one key off would be a semitone (6 %) away.
    for (int i : {12, 24, 36, 48, 60}) {
        SCOPED_TRACE(i);
        const auto d = Decode(folder / (std::to_string(i) + ".dat"));
        // Note 69 is the A at 440 Hz, and twelve notes double the frequency. File 48 is note 69
        // and gives 440 Hz; file 12 is note 33, three octaves lower, at 55 Hz.
        const double expected = 440.0 * std::pow(2.0, (i + 21 - 69) / 12.0);
        // From 0.1 to 0.3 seconds: past the onset of the note and long enough for the lowest key
        // tested. At a rate of 44100 that is 8820 samples against a longest lag of 1202 for 55 Hz.
        // The file must last at least 0.3 seconds.
        const std::vector<float> window(d.samples.begin() + d.rate / 10, d.samples.begin() + d.rate * 3 / 10);
        // Lags are whole samples, so the result is slightly off at high notes: 880 Hz at a rate of
        // 44100 has a period of 50.1 samples, and lag 50 reads as 882 Hz. The margin of 2 % allows
        // that and stays well below a semitone.
        EXPECT_NEAR(Pitch(window, d.rate, expected), expected, expected * 0.02);
    }
}
