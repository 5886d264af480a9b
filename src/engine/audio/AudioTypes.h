// Plain settings of the sound layer: sound modes, output set-up, play options, and the callback a
// user sound renders through.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

// Flags of CreateSound, with the values the sound front's callers already use.
namespace SoundMode {
inline constexpr unsigned Default = 0x0;  // a sample, played once
inline constexpr unsigned LoopOff = 0x1;
inline constexpr unsigned LoopNormal = 0x2;  // the channel may loop (see Channel::SetLoopCount)
inline constexpr unsigned Stream = 0x80;     // decoded while playing, from the file's bytes in memory
inline constexpr unsigned Sample = 0x100;    // decoded whole and resampled once at creation
}  // namespace SoundMode

enum class DspType { PitchShift };

// Parameter indices of the pitch-shift effect.
namespace PitchShiftParam {
inline constexpr int Pitch = 0;  // 0.5 .. 2, 1 = unchanged
}

struct OutputConfig {
    enum class Mode {
        Device,   // SDL audio; silent output that still advances when no device opens
        Offline,  // nothing pulls: the caller renders blocks with AudioSystem::Render
    };
    Mode mode = Mode::Device;
    int sampleRate = 48000;
    int blockFrames = 256;
};

inline constexpr int kDefaultPriority = 128;  // 0 is the most important, 256 the least

// Everything a play may set before its first frame is mixed.
struct PlayOptions {
    bool paused = false;
    double positionMs = 0;
    int priority = kDefaultPriority;
    int loopCount = -2;  // -2: the sound's default (endless when it loops, else once)
    float volume = 1.0f;
    // The output sample at which positionMs is heard (AudioSystem::HeardSample counts them); -1:
    // the next block. A sample still to come starts the sound on it; one already gone starts it in
    // the next block, as far into the sound as the time since.
    std::int64_t startSample = -1;
};

// A clock for a channel to stay on: it should be heard at positionMs at output sample `sample`,
// and move msPerSample with every output sample after it.
struct ClockTarget {
    std::int64_t sample = 0;
    double positionMs = 0;
    double msPerSample = 0;
};

// Renders `frames` frames of interleaved samples (the user sound's channel count) on the audio
// thread, while the mixer is locked: it must not call back into the sound layer.
using UserRenderFn = std::function<void(float* out, int frames)>;

}  // namespace engine
