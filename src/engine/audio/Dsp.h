// An effect that channel groups carry. The one kind is the pitch shift: with group pitch s and
// effect pitch 1/s, a group plays s times faster at its own key.
#pragma once

#include <memory>

#include "engine/audio/AudioResult.h"
#include "engine/audio/AudioTypes.h"

namespace engine {

class Mixer;
struct DspState;

class Dsp {
public:
    Dsp(std::shared_ptr<DspState> state, std::weak_ptr<Mixer> mixer);

    DspType Type() const;
    // PitchShiftParam::Pitch takes 0.5 .. 2.
    AudioResult SetParameterFloat(int index, float value);
    float GetParameterFloat(int index) const;

    const std::shared_ptr<DspState>& State() const { return m_State; }

private:
    std::shared_ptr<DspState> m_State;
    std::weak_ptr<Mixer> m_Mixer;
};

using DspPtr = std::shared_ptr<Dsp>;

}  // namespace engine
