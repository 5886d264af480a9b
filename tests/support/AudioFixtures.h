// Sound files written at test time with libsndfile (so no binary fixtures live in the repository),
// an audio system on the offline output, and measures on what it mixed.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/AudioSystem.h"

namespace audiotest {

// The output rate the tests mix at, and the frames one mixing call takes at most.
inline constexpr int kRate = 48000;
inline constexpr int kBlock = 256;

inline constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
inline constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
inline constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
inline constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
inline constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// Every writer creates the file's folders.
// `frames` frames in any format; value(frame, channel) gives each sample in -1 .. 1.
void WriteSound(const std::filesystem::path& path, int format, int rate, int channels, int frames,
                const std::function<float(int frame, int channel)>& value);
// A mono sine.
void WriteSine(const std::filesystem::path& path, int format, double hz, double seconds, int rate = kRate,
               float amplitude = 0.5f);
// Mono PCM16 WAV of one level throughout (exact when level * 32768 is whole), so a rendered sample
// names the sound.
void WriteLevel(const std::filesystem::path& path, double ms, float level, int rate = kRate);
// Mono PCM16 WAV whose sample n is n mod 32768, so a rendered sample names the frame it came from.
void WriteRamp(const std::filesystem::path& path, int frames, int rate = kRate);
// The ramp frame a rendered sample stands for.
int RampFrame(float sample);
// How far the ramp frame a sample stands for is from `expected` (positive: ahead), told apart from
// the ramp's wrap at 32768.
double RampOffset(float sample, double expected);

// Mixes `frames` frames of interleaved stereo in blocks of kBlock, as an output device asks.
std::vector<float> RenderBlocks(engine::AudioSystem& system, int frames);

// An audio system with 32 channels on the offline output: blocks are mixed only when Render asks.
class OfflineAudio {
public:
    explicit OfflineAudio(int rate = kRate);
    engine::AudioSystem& System() { return m_System; }
    engine::AudioSystem* operator->() { return &m_System; }
    // `frames` frames of interleaved stereo.
    std::vector<float> Render(int frames) { return RenderBlocks(m_System, frames); }
    std::vector<float> RenderSeconds(double seconds) { return Render(static_cast<int>(seconds * m_Rate)); }
    engine::SoundPtr Load(const std::filesystem::path& path, unsigned mode);

private:
    int m_Rate;
    engine::AudioSystem m_System;
};

// Left channel of interleaved stereo.
std::vector<float> Left(const std::vector<float>& stereo);
// The last `frames` frames of interleaved stereo.
std::vector<float> Tail(const std::vector<float>& stereo, int frames);
// Frequency from upward zero crossings over the samples.
double ZeroCrossingHz(const std::vector<float>& mono, int rate);
double Rms(const std::vector<float>& samples);
// THD+N in dB: what is left after the best-fitting sine of `hz` (and a constant) is taken out,
// against that sine.
double ThdNDb(const std::vector<float>& mono, double hz, int rate);
// The lag, in frames, at which `heard` best matches `original` (positive: heard later), searched
// within +-maxLag and refined between frames.
double DelayFrames(const std::vector<float>& original, const std::vector<float>& heard, int maxLag);
// Where rendered music really is against where its position said: the start of each block of
// `heardStereo` (interleaved stereo, `block` frames each) is found in `source` (mono, at the output
// rate) near positions[b] (frames) by correlation over `window` frames within +-search, and the mean
// difference in frames is returned (positive: the music heard is ahead of its position).
double MeanContentOffset(const std::vector<float>& source, const std::vector<float>& heardStereo,
                         const std::vector<double>& positions, int block, int window, int search);
// An MP3's bytes without the Info (or Xing) frame that LAME writes first: the encoder's delay and
// padding are then nowhere in the file.
std::string WithoutInfoFrame(const std::string& mp3);

// Polls until done() or the time runs out; loader and audio threads work in real time.
bool WaitFor(const std::function<bool()>& done, double seconds = 5.0);

}  // namespace audiotest
