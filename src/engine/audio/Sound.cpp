// A sound made by the audio system.
#include "engine/audio/Sound.h"

#include "engine/audio/Mixer.h"
#include "engine/audio/MixerState.h"

namespace engine {

// Answers questions about a sound from its shared data, while releasing it, and asking whether it
// was released, goes through a mixer that may already be gone.
Sound::Sound(std::shared_ptr<SoundData> data, std::weak_ptr<Mixer> mixer)
    : m_Data(std::move(data)), m_Mixer(std::move(mixer)) {}

double Sound::GetLengthMs() const {
    // Catches the -1 of a user sound as well as an empty sound; 24000 frames at 48000 Hz give 500
    // ms.
    if (m_Data->frames <= 0) return 0.0;
    return static_cast<double>(m_Data->frames) * 1000.0 / m_Data->sampleRate;
}

std::int64_t Sound::GetLengthFrames() const { return m_Data->frames; }

int Sound::SampleRate() const { return m_Data->sampleRate; }

int Sound::Channels() const { return m_Data->channels; }

unsigned Sound::Mode() const { return m_Data->mode; }

bool Sound::IsStream() const { return m_Data->kind != SoundData::Kind::Sample; }

const std::string& Sound::Name() const { return m_Data->name; }

AudioResult Sound::Release() {
    auto mixer = m_Mixer.lock();
    if (!mixer) return AudioResult::ERR_UNINITIALIZED;
    return mixer->ReleaseSound(*m_Data);
}

bool Sound::IsReleased() const {
    auto mixer = m_Mixer.lock();
    // A vanished mixer counts as released, in step with Release, which fails then.
    if (!mixer) return true;
    return mixer->Locked([&] { return m_Data->released; });
}

}  // namespace engine
