// Sound files made at test time with libsndfile (so no binary fixtures live in the repository), an
// offline audio system, and measures on rendered blocks.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/audio/AudioSystem.h"

namespace audiotest {

// Writes `frames` frames; value(frame, channel) gives each sample in -1 .. 1.
void WriteSound(const std::filesystem::path& path, int format, int rate, int channels, int frames,
                const std::function<float(int frame, int channel)>& value);
// Mono PCM16 whose sample n is n mod 32768, so a rendered sample names the frame it came from.
void WriteRamp(const std::filesystem::path& path, int frames, int rate);
void WriteSine(const std::filesystem::path& path, int format, double hz, double seconds, int rate,
               float amplitude = 0.5f);
// Mono PCM16 of one constant value (exact in float).
void WriteConstant(const std::filesystem::path& path, int frames, int rate, short value);

inline constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
inline constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
inline constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
inline constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// The ramp frame a rendered sample stands for.
int RampFrame(float sample);

// An audio system on the offline output: 32 channels, 48 kHz, 256-frame blocks.
class OfflineAudio {
public:
    explicit OfflineAudio(int rate = 48000);
    engine::AudioSystem& System() { return m_System; }
    engine::AudioSystem* operator->() { return &m_System; }
    // Renders `frames` frames of interleaved stereo.
    std::vector<float> Render(int frames);
    engine::SoundPtr Load(const std::filesystem::path& path, unsigned mode);

private:
    engine::AudioSystem m_System;
};

// Left channel of interleaved stereo.
std::vector<float> Left(const std::vector<float>& stereo);
// Frequency from upward zero crossings over the samples.
double ZeroCrossingHz(const std::vector<float>& mono, int rate);
double Rms(const std::vector<float>& samples);

}  // namespace audiotest
