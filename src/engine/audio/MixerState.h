// The state the mixer shares with the handles callers hold: what a sound is made of, and the
// settings of channel groups and effects. Fields that change are guarded by the mixer's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioTypes.h"
#include "engine/audio/StreamFeeder.h"

namespace engine {

struct SoundData {
    enum class Kind { Sample, Stream, User };
    Kind kind = Kind::Sample;
    unsigned mode = 0;
    std::string name;
    int channels = 1;                      // of the frames as stored or rendered (a stream's are stereo)
    int sampleRate = 0;                    // samples are stored at the output rate
    std::int64_t frames = -1;              // -1: no end (user sounds)
    std::vector<float> pcm;                // Sample: all frames, interleaved
    float peak = 1.0f;                     // Sample: its loudest sample
    std::shared_ptr<StreamFeeder> feeder;  // Stream: decoded ahead, read only by its one voice
    UserRenderFn render;                   // User
    bool released = false;                 // under the lock

    bool Loops() const { return (mode & SoundMode::LoopNormal) != 0 && frames > 0; }
};

struct DspState {
    DspType type = DspType::PitchShift;
    float pitch = 1.0f;
};

struct GroupState {
    std::string name;
    bool master = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
    bool paused = false;
    bool released = false;
    std::vector<std::shared_ptr<DspState>> dsps;
};

}  // namespace engine
