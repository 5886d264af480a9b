// An effect that channel groups carry.
#include "engine/audio/Dsp.h"

#include <cmath>

#include "engine/audio/Mixer.h"

namespace engine {

// Passes pitch writes and reads through a weak reference to the mixer's lock, so an effect that
// outlives its mixer gets ERR_UNINITIALIZED on a write.
Dsp::Dsp(std::shared_ptr<DspState> state, std::weak_ptr<Mixer> mixer)
    : m_State(std::move(state)), m_Mixer(std::move(mixer)) {}

DspType Dsp::Type() const { return m_State->type; }

AudioResult Dsp::SetParameterFloat(int index, float value) {
    if (index != PitchShiftParam::Pitch) return AudioResult::ERR_INVALID_PARAM;
    // NaN passes both comparisons, so isfinite is what keeps it out.
    if (!std::isfinite(value) || value < 0.5f || value > 2.0f) return AudioResult::ERR_INVALID_PARAM;
    auto mixer = m_Mixer.lock();
    if (!mixer) return AudioResult::ERR_UNINITIALIZED;
    return mixer->SetDspPitch(*m_State, value);
}

float Dsp::GetParameterFloat(int index) const {
    if (index != PitchShiftParam::Pitch) return 0.0f;
    auto mixer = m_Mixer.lock();
    // No mixer is left to lock, so the state is read directly.
    if (!mixer) return m_State->pitch;
    return mixer->Locked([&] { return m_State->pitch; });
}

}  // namespace engine
