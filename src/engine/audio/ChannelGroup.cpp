// A channel group.
#include "engine/audio/ChannelGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Mixer.h"

namespace engine {
namespace {

// Applies settings and effects to a group state that is shared with the mixer. Setters check their
// argument and then change the state inside the mixer's WithGroup; getters read it through Locked,
// so both go by way of the mixer while it exists. Stopping, releasing and looking up channels are
// left to the mixer, which knows the voices. Once the mixer is gone, changes give
// ERR_UNINITIALIZED, while plain settings can still be read because the group holds its own share
// of the state.
constexpr float kMaxPitch = 16.0f;

}  // namespace

ChannelGroup::ChannelGroup(std::shared_ptr<GroupState> state, std::weak_ptr<Mixer> mixer)
    : m_State(std::move(state)), m_Mixer(std::move(mixer)) {}

// The reference points into the shared state, so copy the name if it must outlast the group.
const std::string& ChannelGroup::Name() const { return m_State->name; }

template <class F>
static AudioResult OnGroup(const std::weak_ptr<Mixer>& weak, GroupState& group, F&& f) {
    auto mixer = weak.lock();
    if (!mixer) return AudioResult::ERR_UNINITIALIZED;
    return mixer->WithGroup(group, std::forward<F>(f));
}

// T is named by the caller because it can't be deduced from the arguments. f returns by value, so
// nothing refers to the state after the lock is let go.
template <class T, class F>
static T ReadGroup(const std::weak_ptr<Mixer>& weak, const GroupState& group, F&& f) {
    auto mixer = weak.lock();
    if (!mixer) return f(group);
    return mixer->Locked([&] { return f(group); });
}

AudioResult ChannelGroup::SetVolume(float volume) {
    if (!std::isfinite(volume) || volume < 0.0f) return AudioResult::ERR_INVALID_PARAM;
    return OnGroup(m_Mixer, *m_State, [&](GroupState& g) {
        g.volume = volume;
        return AudioResult::OK;
    });
}

float ChannelGroup::GetVolume() const {
    return ReadGroup<float>(m_Mixer, *m_State, [](const GroupState& g) { return g.volume; });
}

AudioResult ChannelGroup::SetPitch(float pitch) {
    // Accepts values above 0 up to and including 16. Pitch is also speed, so 0 would leave the
    // channels standing still; pausing is SetPaused's job.
    if (!std::isfinite(pitch) || pitch <= 0.0f || pitch > kMaxPitch) return AudioResult::ERR_INVALID_PARAM;
    return OnGroup(m_Mixer, *m_State, [&](GroupState& g) {
        g.pitch = pitch;
        return AudioResult::OK;
    });
}

float ChannelGroup::GetPitch() const {
    return ReadGroup<float>(m_Mixer, *m_State, [](const GroupState& g) { return g.pitch; });
}

AudioResult ChannelGroup::SetMute(bool mute) {
    return OnGroup(m_Mixer, *m_State, [&](GroupState& g) {
        g.mute = mute;
        return AudioResult::OK;
    });
}

bool ChannelGroup::GetMute() const {
    return ReadGroup<bool>(m_Mixer, *m_State, [](const GroupState& g) { return g.mute; });
}

AudioResult ChannelGroup::SetPaused(bool paused) {
    return OnGroup(m_Mixer, *m_State, [&](GroupState& g) {
        g.paused = paused;
        return AudioResult::OK;
    });
}

bool ChannelGroup::GetPaused() const {
    return ReadGroup<bool>(m_Mixer, *m_State, [](const GroupState& g) { return g.paused; });
}

AudioResult ChannelGroup::Stop() {
    auto mixer = m_Mixer.lock();
    if (!mixer) return AudioResult::ERR_UNINITIALIZED;
    return mixer->StopGroup(*m_State);
}

AudioResult ChannelGroup::Release() {
    auto mixer = m_Mixer.lock();
    if (!mixer) return AudioResult::ERR_UNINITIALIZED;
    return mixer->ReleaseGroup(*m_State);
}

bool ChannelGroup::IsReleased() const {
    return ReadGroup<bool>(m_Mixer, *m_State, [](const GroupState& g) { return g.released; });
}

// Effects are compared by their State(), so two DspPtr with the same state count as one effect.
AudioResult ChannelGroup::AddDSP(int index, const DspPtr& dsp) {
    if (!dsp) return AudioResult::ERR_INVALID_PARAM;
    return OnGroup(m_Mixer, *m_State, [&](GroupState& g) {
        // Adding an effect twice succeeds but changes nothing: it keeps its old place, whatever
        // index says.
        if (std::find(g.dsps.begin(), g.dsps.end(), dsp->State()) != g.dsps.end()) return AudioResult::OK;
        // With two effects in the list, index 5 becomes 2 and appends, and -1 becomes 0 and puts
        // the effect first.
        const auto at = std::clamp(index, 0, static_cast<int>(g.dsps.size()));
        g.dsps.insert(g.dsps.begin() + at, dsp->State());
        return AudioResult::OK;
    });
}

AudioResult ChannelGroup::RemoveDSP(const DspPtr& dsp) {
    if (!dsp) return AudioResult::ERR_INVALID_PARAM;
    return OnGroup(m_Mixer, *m_State, [&](GroupState& g) {
        const auto it = std::find(g.dsps.begin(), g.dsps.end(), dsp->State());
        // Unlike a repeated AddDSP, removing an effect that isn't in this group is an error.
        if (it == g.dsps.end()) return AudioResult::ERR_INVALID_PARAM;
        g.dsps.erase(it);
        return AudioResult::OK;
    });
}

int ChannelGroup::GetNumDSPs() const {
    return ReadGroup<int>(m_Mixer, *m_State,
                          [](const GroupState& g) { return static_cast<int>(g.dsps.size()); });
}

int ChannelGroup::GetNumChannels() const {
    auto mixer = m_Mixer.lock();
    return mixer ? mixer->CountChannels(*m_State) : 0;
}

// The count from GetNumChannels and this lookup are separate mixer calls, so channels may end in
// between. A caller looping over indices must expect an empty handle.
Channel ChannelGroup::GetChannel(int index) const {
    auto mixer = m_Mixer.lock();
    if (!mixer) return {};
    const auto handle = mixer->ChannelAt(*m_State, index);
    // The default Channel has slot -1 and no mixer, so it reads as not playing and its commands
    // fail.
    if (handle.slot < 0) return {};
    return Channel(m_Mixer, handle.slot, handle.generation);
}

}  // namespace engine
