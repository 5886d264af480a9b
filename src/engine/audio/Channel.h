// A handle to one playing channel: a slot and the generation it was started with. Copy it freely;
// once the channel ended, was stopped or was stolen, the handle reads as not playing and its calls
// give ERR_INVALID_HANDLE without touching the slot's next sound.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/AudioResult.h"
#include "engine/audio/AudioTypes.h"

namespace engine {

class Mixer;

class Channel {
public:
    Channel() = default;
    Channel(std::weak_ptr<Mixer> mixer, int slot, std::uint32_t generation);

    bool IsPlaying() const;  // true while paused, too
    AudioResult Stop();
    AudioResult SetVolume(float volume);
    float GetVolume() const;  // 0 for a stale handle
    AudioResult SetPaused(bool paused);
    bool GetPaused() const;
    // 0 is the most important, 256 the least; a busy mixer steals the least important first.
    AudioResult SetPriority(int priority);
    int GetPriority() const;  // -1 for a stale handle
    // For sounds made with SoundMode::LoopNormal: -1 endless, 0 play once, n repeat n times.
    AudioResult SetLoopCount(int count);
    int GetLoopCount() const;
    // The position heard from now on (what was mixed already still plays out of the device).
    AudioResult SetPositionMs(double ms);
    double GetPositionMs() const;  // the position being heard; 0 for a stale handle
    // Keeps the channel on a clock: block by block the mixer compares where the channel is heard
    // with where the target says, trims the speed by at most 0.1 % to close the difference, and
    // seeks at once when it is more than 30 ms. Set it again whenever the clock is read anew.
    AudioResult Follow(const ClockTarget& target);
    AudioResult StopFollowing();

    int Slot() const { return m_Slot; }
    bool operator==(const Channel& other) const {
        return m_Slot == other.m_Slot && m_Generation == other.m_Generation &&
               !m_Mixer.owner_before(other.m_Mixer) && !other.m_Mixer.owner_before(m_Mixer);
    }

private:
    std::weak_ptr<Mixer> m_Mixer;
    int m_Slot = -1;
    std::uint32_t m_Generation = 0;
};

}  // namespace engine
