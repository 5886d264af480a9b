// A channel group: volume, pitch, mute and pause for all its channels, and the effects they pass
// through. Groups hang under the master group; a released group's channels go on in the master.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/AudioResult.h"
#include "engine/audio/Channel.h"
#include "engine/audio/Dsp.h"

namespace engine {

class Mixer;
struct GroupState;

class ChannelGroup {
public:
    ChannelGroup(std::shared_ptr<GroupState> state, std::weak_ptr<Mixer> mixer);

    const std::string& Name() const;
    AudioResult SetVolume(float volume);  // may exceed 1; the master's limiter keeps the mix in range
    float GetVolume() const;
    // Speed and pitch together, like a faster tape; 1 is unchanged.
    AudioResult SetPitch(float pitch);
    float GetPitch() const;
    AudioResult SetMute(bool mute);  // muted channels still advance
    bool GetMute() const;
    AudioResult SetPaused(bool paused);  // paused channels neither sound nor advance
    bool GetPaused() const;
    AudioResult Stop();  // its channels fade out
    AudioResult Release();
    bool IsReleased() const;
    AudioResult AddDSP(int index, const DspPtr& dsp);
    AudioResult RemoveDSP(const DspPtr& dsp);
    int GetNumDSPs() const;
    int GetNumChannels() const;
    Channel GetChannel(int index) const;  // in the order they started

    const std::shared_ptr<GroupState>& State() const { return m_State; }

private:
    std::shared_ptr<GroupState> m_State;
    std::weak_ptr<Mixer> m_Mixer;
};

using ChannelGroupPtr = std::shared_ptr<ChannelGroup>;

}  // namespace engine
