// A sound made by the audio system: a sample, a stream or a user sound. Holding one keeps its data;
// Release stops its channels and refuses later plays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/AudioResult.h"

namespace engine {

class Mixer;
struct SoundData;

class Sound {
public:
    Sound(std::shared_ptr<SoundData> data, std::weak_ptr<Mixer> mixer);

    double GetLengthMs() const;            // 0 for a user sound, which has no end
    std::int64_t GetLengthFrames() const;  // -1 for a user sound
    int SampleRate() const;                // a sample's is the output rate
    int Channels() const;
    unsigned Mode() const;
    bool IsStream() const;  // streams and user sounds: one channel at a time
    const std::string& Name() const;
    AudioResult Release();
    bool IsReleased() const;

    const std::shared_ptr<SoundData>& Data() const { return m_Data; }

private:
    std::shared_ptr<SoundData> m_Data;
    std::weak_ptr<Mixer> m_Mixer;
};

using SoundPtr = std::shared_ptr<Sound>;

}  // namespace engine
