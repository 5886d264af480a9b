// The mixer: the channel slots, the master group, the output's sample clock and the one lock that
// every call and the audio callback share. Calls hold the lock briefly; nothing is decoded or read
// from a file under it (streams arrive decoded from their feeders), and references the mix lets go
// of are dropped outside it, so the audio thread frees nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioResult.h"
#include "engine/audio/AudioTypes.h"
#include "engine/audio/Limiter.h"
#include "engine/audio/MixerState.h"
#include "engine/audio/OutputClock.h"
#include "engine/audio/ResamplerPool.h"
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

    static constexpr int kResamplers = 8;
    static constexpr double kFadeSeconds = 0.003;  // a stopped or stolen voice fades out this long

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // `latencyFrames`: how long the output takes to make a mixed sample heard; `realTime`: whether
    // a device pulls the blocks (stamping them), rather than a caller rendering offline.
    AudioResult Init(int channels, int deviceRate, int latencyFrames, bool realTime);
    // Stops every voice; the mixer then stays silent and refuses new plays.
    void Shutdown();
    bool Running() const { return m_Running.load(); }
    int DeviceRate() const { return m_DeviceRate.load(); }

    // The audio thread's work: `frames` frames of interleaved stereo.
    void Mix(float* out, int frames);
    // Offline, before Mix: lets the voices ask their streams for what the next `frames` will need.
    void Prepare(int frames);
    // Drops what finished voices held (outside the lock).
    void CollectRetired();

    // The output sample being heard now.
    std::int64_t HeardSample() const;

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
    // Fades the channel out.
    AudioResult Stop(Handle handle);
    // `ms` is heard from now on. Past the end stops the channel (ERR_INVALID_POSITION), rather than
    // playing on from elsewhere.
    AudioResult SetPositionMs(Handle handle, double ms);
    double PositionMs(Handle handle) const;
    AudioResult Follow(Handle handle, const ClockTarget& target);
    AudioResult StopFollowing(Handle handle);

    // Groups and effects.
    const std::shared_ptr<GroupState>& Master() const { return m_Master; }
    template <class F>
    AudioResult WithGroup(GroupState& group, F&& f) {
        std::lock_guard lock(m_Mutex);
        if (group.released) return AudioResult::ERR_INVALID_HANDLE;
        const AudioResult result = f(group);
        ConfigureLocked();
        return result;
    }
    template <class F>
    auto Locked(F&& f) {
        std::lock_guard lock(m_Mutex);
        return f();
    }
    AudioResult SetDspPitch(DspState& dsp, float pitch);
    AudioResult StopGroup(GroupState& group);
    // Its channels go on in the master group, without the group's settings and effects.
    AudioResult ReleaseGroup(GroupState& group);
    int CountChannels(const GroupState& group) const;
    Handle ChannelAt(const GroupState& group, int index) const;

private:
    Voice* Find(Handle handle) const;
    Voice::Block BlockOf(const GroupState& group, const SoundData& sound, bool voicePaused,
                         std::int64_t start, int frames) const;
    Voice::Block BlockFor(const Voice& voice, std::int64_t start, int frames) const;
    float GainFor(const Voice& voice) const;
    void MixChunk(float* out, int frames);
    // Renders the voice's fade-out into the tail that the next block mixes, then frees the slot.
    void FadeOutLocked(Voice& voice);
    void ConfigureLocked();
    std::int64_t HeardSampleLocked() const;

    mutable std::mutex m_Mutex;
    std::atomic<bool> m_Running{false};
    std::atomic<int> m_DeviceRate{0};
    std::unique_ptr<ResamplerPool> m_Pool;  // before the voices, which borrow from it
    std::vector<std::unique_ptr<Voice>> m_Voices;
    std::shared_ptr<GroupState> m_Master;
    std::uint64_t m_Serial = 0;
    std::int64_t m_NextSample = 0;
    OutputClock m_Clock;
    std::unique_ptr<Limiter> m_Limiter;
    std::vector<std::shared_ptr<void>> m_Retired;
    std::vector<float> m_Bus;
    std::vector<float> m_VoiceOut;
    std::vector<float> m_Tail;  // fade-outs of stopped voices, mixed from the next block's start
    int m_TailFrames = 0;
    int m_FadeFrames = 0;
};

}  // namespace engine
