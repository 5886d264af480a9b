// The sound card through SDL audio, with the silent fallback.
#include "engine/audio/SdlAudioOutput.h"

#include <SDL.h>

#include <cstring>
#include <exception>

#include "engine/Log.h"

namespace engine {

// Plays what the pull function mixes through an SDL device, or hands everything to a silent output
// when none opens. Open picks one of the two, and the other methods check m_Fallback first to
// follow that choice. Start must come after Open, since a device opens paused. From then on SDL
// calls Callback on its own thread until Close.
SdlAudioOutput::~SdlAudioOutput() { Close(); }

bool SdlAudioOutput::Open(int sampleRate, int blockFrames, PullFn pull) {
    // Reopening ends the old callback or fallback thread first, so m_Pull is not replaced while
    // one is calling it.
    Close();
    m_Pull = std::move(pull);
    std::string error;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        m_SubsystemUp = true;
        SDL_AudioSpec want{};
        want.freq = sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(blockFrames);
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // Only the rate may differ from what was asked; SDL converts the sample format and channel
        // count itself. The rate the device got is kept below, and callers must mix at
        // SampleRate().
        m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (m_Device != 0) {
            m_SampleRate = have.freq;
            m_BlockFrames = have.samples;
            const char* driver = SDL_GetCurrentAudioDriver();
            m_Driver = driver ? driver : "";
            return true;
        }
        error = SDL_GetError();
        // The subsystem is reference counted, so this gives back just the reference taken above.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_SubsystemUp = false;
    } else {
        error = SDL_GetError();
    }
    Log::Warning("Audio: no output device could be opened (" + error + "); sound runs silently");
    m_Fallback = MakeSilentAudioOutput();
    return m_Fallback->Open(sampleRate, blockFrames, m_Pull);
}

void SdlAudioOutput::Start() {
    if (m_Fallback) {
        m_Fallback->Start();
    } else if (m_Device != 0) {
        SDL_PauseAudioDevice(m_Device, 0);
    }
}

// The device goes before the subsystem it belongs to. Each step clears its own state, so a second
// call, such as the destructor's after an explicit Close, does nothing.
void SdlAudioOutput::Close() {
    if (m_Fallback) {
        m_Fallback->Close();
        m_Fallback.reset();
    }
    if (m_Device != 0) {
        SDL_CloseAudioDevice(m_Device);  // waits for a running callback
        m_Device = 0;
    }
    if (m_SubsystemUp) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_SubsystemUp = false;
    }
}

int SdlAudioOutput::SampleRate() const { return m_Fallback ? m_Fallback->SampleRate() : m_SampleRate; }

int SdlAudioOutput::BlockFrames() const { return m_Fallback ? m_Fallback->BlockFrames() : m_BlockFrames; }

int SdlAudioOutput::LatencyFrames() const {
    // SDL hands the block over to a device buffer of about two blocks; the silent fallback has none.
    return m_Fallback ? m_Fallback->LatencyFrames() : 2 * m_BlockFrames;
}

std::string SdlAudioOutput::Name() const { return m_Fallback ? m_Fallback->Name() : "sdl:" + m_Driver; }

void SdlAudioOutput::Callback(void* self, std::uint8_t* stream, int len) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    // `len` is in bytes, and a stereo float frame takes 8: 8192 bytes are 1024 frames.
    const int frames = len / static_cast<int>(2 * sizeof(float));
    // An exception must not unwind into SDL's C code. A failed block becomes silence, and only the
    // first failure is logged, or the log would gain a line per block.
    try {
        output->m_Pull(reinterpret_cast<float*>(stream), frames);
    } catch (const std::exception& e) {
        std::memset(stream, 0, static_cast<size_t>(len));
        if (!output->m_Reported) Log::Exception(std::string("Audio: mixing failed: ") + e.what());
        output->m_Reported = true;
    } catch (...) {
        std::memset(stream, 0, static_cast<size_t>(len));
        if (!output->m_Reported) Log::Exception("Audio: mixing failed");
        output->m_Reported = true;
    }
}

std::unique_ptr<IAudioOutput> MakeSdlAudioOutput() { return std::make_unique<SdlAudioOutput>(); }

}  // namespace engine
