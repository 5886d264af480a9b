// The sound system: 32 channels mixed into one output, sounds made from files (samples decoded
// whole, or streams decoded while playing, on a thread of their own, from the file's bytes in
// memory), user sounds rendered by a callback, channel groups and the pitch-shift effect, and the
// output's sample clock that starts and keeps sounds on their sample. Every call is safe from any
// thread; Init and Release belong to the owner.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioResult.h"
#include "engine/audio/AudioTypes.h"
#include "engine/audio/Channel.h"
#include "engine/audio/ChannelGroup.h"
#include "engine/audio/DecodeThread.h"
#include "engine/audio/Dsp.h"
#include "engine/audio/IAudioOutput.h"
#include "engine/audio/Sound.h"

namespace engine {

class Mixer;

class AudioSystem {
public:
    struct SoundResult {
        AudioResult result = AudioResult::ERR_UNINITIALIZED;
        SoundPtr sound;  // null unless OK
    };
    struct PlayResult {
        AudioResult result = AudioResult::ERR_UNINITIALIZED;
        Channel channel;
    };

    AudioSystem();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Opens the output (SDL unless `output` or config.mode says otherwise) and starts mixing.
    AudioResult Init(int maxChannels = 32, const OutputConfig& config = {},
                     std::unique_ptr<IAudioOutput> output = nullptr);
    // Closes the output and stops every channel; the system stays released.
    void Release();
    bool IsInitialised() const;
    int SampleRate() const;
    int BlockFrames() const { return m_BlockFrames.load(); }
    std::string OutputName() const;

    // Decodes outside the mixer's lock; a missing, empty or broken file gives its error and no sound.
    SoundResult CreateSound(const std::filesystem::path& path, unsigned mode);
    SoundResult CreateSoundFromMemory(std::vector<unsigned char> bytes, unsigned mode,
                                      std::string name = "memory");
    // A sound without end whose frames `render` makes on the audio thread (at most 8 channels).
    SoundResult CreateUserSound(int channels, int sampleRate, UserRenderFn render);
    DspPtr CreateDSP(DspType type);
    ChannelGroupPtr CreateChannelGroup(const std::string& name);
    ChannelGroupPtr GetMasterChannelGroup() const { return m_Master; }

    // Starts at once: the next mixed block holds it. A null group means the master group.
    Channel PlaySound(const SoundPtr& sound, const ChannelGroupPtr& group = nullptr, bool paused = false);
    // Applies every option before the channel's first frame is mixed (a start sample among them).
    PlayResult PlaySound(const SoundPtr& sound, const ChannelGroupPtr& group, const PlayOptions& options);
    int GetChannelsPlaying() const;

    // The output sample being heard now: output samples count from 0 at Init, one per frame mixed.
    // A device's own delay is taken into account; offline, a sample is heard once it is mixed.
    std::int64_t HeardSample() const;

    // Per frame: drops what finished channels held.
    void Update();
    // Offline output only: mixes `frames` frames of interleaved stereo into out. False otherwise.
    bool Render(float* out, int frames);

private:
    SoundResult MakeSound(std::shared_ptr<const std::vector<unsigned char>> bytes, unsigned mode,
                          std::string name);

    std::shared_ptr<Mixer> m_Mixer;
    DecodeThread m_Decoding;
    ChannelGroupPtr m_Master;
    std::unique_ptr<IAudioOutput> m_Output;
    std::atomic<bool> m_Offline{false};
    std::atomic<int> m_BlockFrames{0};
    std::string m_OutputName;
};

}  // namespace engine
