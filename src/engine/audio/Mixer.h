// The mixer: the channel slots, the master group and the one lock that every call and the audio
// callback share. Calls hold the lock briefly and never decode under it; references that the mix
// lets go of are dropped outside the lock, so the audio thread frees nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioResult.h"
#include "engine/audio/AudioTypes.h"
#include "engine/audio/MixerState.h"
#include "engine/audio/Voice.h"

namespace engine {

class Mixer {
public:
    // A channel: a slot and the generation it was started with, so that a handle to a voice that
    // ended, was stopped or was stolen no longer reaches the slot's next voice.
    struct Handle {
        int slot = -1;
        std::uint32_t generation = 0;
    };
    struct Started {
        AudioResult result = AudioResult::ERR_UNINITIALIZED;
        Handle handle;
    };

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    AudioResult Init(int channels, int deviceRate);
    // Stops every voice; the mixer then stays silent and refuses new plays.
    void Shutdown();
    bool Running() const { return m_Running.load(); }
    int DeviceRate() const { return m_DeviceRate.load(); }

    // The audio thread's work: `frames` frames of interleaved stereo.
    void Mix(float* out, int frames);
    // Drops what finished voices held (outside the lock).
    void CollectRetired();

    Started Play(const std::shared_ptr<SoundData>& sound, std::shared_ptr<GroupState> group,
                 const PlayOptions& options);
    AudioResult ReleaseSound(SoundData& sound);
    int ChannelsPlaying() const;

    // Channels. A stale handle gives ERR_INVALID_HANDLE and changes nothing.
    template <class F>
    AudioResult WithVoice(Handle handle, F&& f) {
        std::lock_guard lock(m_Mutex);
        Voice* voice = Find(handle);
        if (!voice) return AudioResult::ERR_INVALID_HANDLE;
        return f(*voice);
    }
    bool IsPlaying(Handle handle) const;
    AudioResult Stop(Handle handle);
    // Past the end stops the channel (ERR_INVALID_POSITION), rather than playing on from elsewhere.
    AudioResult SetPositionMs(Handle handle, double ms);
    double PositionMs(Handle handle) const;

    // Groups and effects.
    const std::shared_ptr<GroupState>& Master() const { return m_Master; }
    template <class F>
    AudioResult WithGroup(GroupState& group, F&& f) {
        std::lock_guard lock(m_Mutex);
        if (group.released) return AudioResult::ERR_INVALID_HANDLE;
        return f(group);
    }
    template <class F>
    auto Locked(F&& f) {
        std::lock_guard lock(m_Mutex);
        return f();
    }
    AudioResult StopGroup(GroupState& group);
    // Its channels go on in the master group, without the group's settings and effects.
    AudioResult ReleaseGroup(GroupState& group);
    int CountChannels(const GroupState& group) const;
    Handle ChannelAt(const GroupState& group, int index) const;

private:
    Voice* Find(Handle handle) const;
    void MixChunk(float* out, int frames);

    mutable std::mutex m_Mutex;
    std::atomic<bool> m_Running{false};
    std::atomic<int> m_DeviceRate{0};
    std::vector<std::unique_ptr<Voice>> m_Voices;
    std::shared_ptr<GroupState> m_Master;
    std::uint64_t m_Serial = 0;
    std::vector<std::shared_ptr<void>> m_Retired;
    std::vector<float> m_Bus;
    std::vector<float> m_VoiceOut;
};

}  // namespace engine
