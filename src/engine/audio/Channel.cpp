// A handle to one playing channel.
#include "engine/audio/Channel.h"

#include <cmath>

#include "engine/audio/Mixer.h"

namespace engine {

// Turns each call on a channel handle into a call on the mixer, which owns the playing voices. The
// handle holds only a weak reference, a slot and a generation, so every method first locks the
// mixer and then passes slot and generation on for it to find the voice. Plain voice fields go
// through OnVoice, which runs a small lambda on the voice; stopping, position and clock following
// use the mixer's own methods. Without a mixer, commands give ERR_INVALID_HANDLE and getters a
// fixed fallback.
Channel::Channel(std::weak_ptr<Mixer> mixer, int slot, std::uint32_t generation)
    : m_Mixer(std::move(mixer)), m_Slot(slot), m_Generation(generation) {}

namespace {

// Runs f on the voice that slot and generation name and hands back WithVoice's result. Getters
// ignore that result: their local keeps its starting value when f never ran.
template <class F>
AudioResult OnVoice(const std::weak_ptr<Mixer>& weak, int slot, std::uint32_t generation, F&& f) {
    // The shared pointer keeps the mixer alive until the call returns, even if its owner lets go
    // meanwhile.
    auto mixer = weak.lock();
    if (!mixer) return AudioResult::ERR_INVALID_HANDLE;
    return mixer->WithVoice({slot, generation}, std::forward<F>(f));
}

}  // namespace

bool Channel::IsPlaying() const {
    auto mixer = m_Mixer.lock();
    return mixer && mixer->IsPlaying({m_Slot, m_Generation});
}

AudioResult Channel::Stop() {
    auto mixer = m_Mixer.lock();
    if (!mixer) return AudioResult::ERR_INVALID_HANDLE;
    return mixer->Stop({m_Slot, m_Generation});
}

AudioResult Channel::SetVolume(float volume) {
    // NaN compares false with everything, so the sign test alone would let it through. There is no
    // upper limit.
    if (!std::isfinite(volume) || volume < 0.0f) return AudioResult::ERR_INVALID_PARAM;
    return OnVoice(m_Mixer, m_Slot, m_Generation, [&](Voice& v) {
        v.volume = volume;
        return AudioResult::OK;
    });
}

float Channel::GetVolume() const {
    float volume = 0.0f;
    OnVoice(m_Mixer, m_Slot, m_Generation, [&](Voice& v) {
        volume = v.volume;
        return AudioResult::OK;
    });
    return volume;
}

AudioResult Channel::SetPaused(bool paused) {
    return OnVoice(m_Mixer, m_Slot, m_Generation, [&](Voice& v) {
        v.paused = paused;
        return AudioResult::OK;
    });
}

bool Channel::GetPaused() const {
    bool paused = false;
    OnVoice(m_Mixer, m_Slot, m_Generation, [&](Voice& v) {
        paused = v.paused;
        return AudioResult::OK;
    });
    return paused;
}

AudioResult Channel::SetPriority(int priority) {
    // Both ends are valid: 0 and 256 pass, -1 and 257 do not.
    if (priority < 0 || priority > 256) return AudioResult::ERR_INVALID_PARAM;
    return OnVoice(m_Mixer, m_Slot, m_Generation, [&](Voice& v) {
        v.priority = priority;
        return AudioResult::OK;
    });
}

int Channel::GetPriority() const {
    // Lies outside the range SetPriority accepts, so it can't be mistaken for a real priority.
    int priority = -1;
    OnVoice(m_Mixer, m_Slot, m_Generation, [&](Voice& v) {
        priority = v.priority;
        return AudioResult::OK;
    });
    return priority;
}

AudioResult Channel::SetLoopCount(int count) {
    // The -2 of PlayOptions, the sound's default, is refused here; a channel already playing takes
    // only -1 or more.
    if (count < -1) return AudioResult::ERR_INVALID_PARAM;
    return OnVoice(m_Mixer, m_Slot, m_Generation, [&](Voice& v) {
        v.loopCount = count;
        return AudioResult::OK;
    });
}

int Channel::GetLoopCount() const {
    // A stale handle therefore reads the same as a channel set to play once; IsPlaying tells them
    // apart.
    int count = 0;
    OnVoice(m_Mixer, m_Slot, m_Generation, [&](Voice& v) {
        count = v.loopCount;
        return AudioResult::OK;
    });
    return count;
}

AudioResult Channel::SetPositionMs(double ms) {
    auto mixer = m_Mixer.lock();
    if (!mixer) return AudioResult::ERR_INVALID_HANDLE;
    return mixer->SetPositionMs({m_Slot, m_Generation}, ms);
}

AudioResult Channel::Follow(const ClockTarget& target) {
    auto mixer = m_Mixer.lock();
    if (!mixer) return AudioResult::ERR_INVALID_HANDLE;
    return mixer->Follow({m_Slot, m_Generation}, target);
}

AudioResult Channel::StopFollowing() {
    auto mixer = m_Mixer.lock();
    if (!mixer) return AudioResult::ERR_INVALID_HANDLE;
    return mixer->StopFollowing({m_Slot, m_Generation});
}

double Channel::GetPositionMs() const {
    auto mixer = m_Mixer.lock();
    return mixer ? mixer->PositionMs({m_Slot, m_Generation}) : 0.0;
}

}  // namespace engine
