// The live-note player on FluidSynth: notes and rendering share one lock, and the audio thread copies
// the synthesizer's fixed blocks into whatever block size the mixer asks for.
#include "sound/MidiPlayer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "engine/Log.h"

namespace {

// FluidSynth's own gain (0.2) leaves a single note far below full scale.
constexpr double kGain = 0.6;

// FluidSynth's errors and warnings go to the program's log; its chatter is dropped.
void RouteFluidLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto toLog = [](int level, const char* message, void*) {
            const std::string text = std::string("FluidSynth: ") + (message ? message : "");
            if (level <= FLUID_ERR) {
                engine::Log::Error(text);
            } else {
                engine::Log::Warning(text);
            }
        };
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN}) fluid_set_log_function(level, toLog, nullptr);
        for (int level : {FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
    });
}

// A SoundFont 2 (or 3) file is a RIFF file of form "sfbk". Checked here rather than by FluidSynth,
// which hands other files to its DLS reader (noisy, and it leaks).
bool IsSoundFont(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    if (!in.read(head, sizeof(head))) return false;
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0;
}

}  // namespace

struct MidiPlayer::Synthesizer {
    std::mutex lock;  // notes, resets and rendering; never held across loading a bank
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;  // null without a bank: silence
    std::vector<float> currentBuffer = std::vector<float>(static_cast<size_t>(bufferSize * channel));
    size_t bufferHead = currentBuffer.size();  // nothing rendered yet

    ~Synthesizer() { Delete(settings, synth); }

    static void Delete(fluid_settings_t* s, fluid_synth_t* fs) {
        if (fs) delete_fluid_synth(fs);
        if (s) delete_fluid_settings(s);
    }

    void RenderBlock() {
        if (synth) {
            fluid_synth_write_float(synth, bufferSize, currentBuffer.data(), 0, channel, currentBuffer.data(),
                                    1, channel);
        } else {
            std::fill(currentBuffer.begin(), currentBuffer.end(), 0.0f);
        }
        bufferHead = 0;
    }

    void Fill(float* data, int length) {
        std::lock_guard guard(lock);
        size_t d = 0;
        const auto total = static_cast<size_t>(std::max(length, 0));
        while (d < total) {
            if (bufferHead >= currentBuffer.size()) RenderBlock();
            const size_t n = std::min(currentBuffer.size() - bufferHead, total - d);
            std::memcpy(data + d, currentBuffer.data() + bufferHead, n * sizeof(float));
            bufferHead += n;
            d += n;
        }
    }
};

MidiPlayer::MidiPlayer(engine::AudioSystem& system, std::filesystem::path bankSource,
                       engine::ChannelGroupPtr group)
    : m_System(system),
      m_Group(std::move(group)),
      bankSource(std::move(bankSource)),
      synthesizer(std::make_shared<Synthesizer>()) {
    m_Instance = this;
    RouteFluidLog();
    auto made = m_System.CreateUserSound(channel, sampleRate, [state = synthesizer](float* out, int frames) {
        state->Fill(out, frames * channel);
    });
    if (made.result == engine::AudioResult::OK) {
        m_UserSound = std::move(made.sound);
    } else {
        engine::Log::Error(std::string("MidiPlayer: no audio output (") + engine::ResultName(made.result) +
                           ")");
    }
    LoadBank(this->bankSource);
}

MidiPlayer::~MidiPlayer() {
    {
        std::lock_guard lock(m_OutputMutex);
        audioSource.Stop();
    }
    if (m_UserSound) m_UserSound->Release();
    if (m_Instance == this) m_Instance = nullptr;
}

bool MidiPlayer::LoadBank(const std::filesystem::path& bank) {
    patchBank = bank;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(bank, ec)) {
        engine::Log::Error("MidiPlayer: no SoundFont at " + bank.string());
    } else if (!IsSoundFont(bank)) {
        engine::Log::Error("MidiPlayer: not a SoundFont: " + bank.string());
    } else {
        // Made and loaded outside the lock: loading takes tens of milliseconds.
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
        fluid_settings_setnum(settings, "synth.gain", kGain);
        fluid_settings_setint(settings, "synth.threadsafe-api", 0);  // our lock serialises every call
        fluid_settings_setint(settings, "audio.period-size", bufferSize);
        fluid_settings_setint(settings, "audio.periods", 4);
        synth = settings ? new_fluid_synth(settings) : nullptr;
        if (!synth || fluid_synth_sfload(synth, bank.c_str(), 1) == FLUID_FAILED) {
            engine::Log::Error("MidiPlayer: cannot load the SoundFont " + bank.string());
            Synthesizer::Delete(settings, synth);
            settings = nullptr;
            synth = nullptr;
        }
    }
    {
        std::lock_guard guard(synthesizer->lock);
        std::swap(synthesizer->settings, settings);
        std::swap(synthesizer->synth, synth);
    }
    Synthesizer::Delete(settings, synth);
    return HasBank();
}

bool MidiPlayer::HasBank() const {
    std::lock_guard guard(synthesizer->lock);
    return synthesizer->synth != nullptr;
}

void MidiPlayer::Play() {
    std::lock_guard lock(m_OutputMutex);
    if (!m_UserSound || audioSource.IsPlaying()) return;
    engine::PlayOptions options;
    options.priority = 0;  // a live instrument is never stolen by a short sound
    const auto played = m_System.PlaySound(m_UserSound, m_Group, options);
    if (played.result != engine::AudioResult::OK) {
        engine::Log::Error(std::string("MidiPlayer: cannot start the output (") +
                           engine::ResultName(played.result) + ")");
        return;
    }
    audioSource = played.channel;
}

void MidiPlayer::Stop() {
    {
        std::lock_guard lock(m_OutputMutex);
        audioSource.Stop();
        audioSource = {};
    }
    std::lock_guard guard(synthesizer->lock);
    // What was rendered before the stop would sound at the next start.
    synthesizer->bufferHead = synthesizer->currentBuffer.size();
    if (!synthesizer->synth) return;
    // Programs, controllers and the effects' tails back to their start, then every voice off without
    // release (in the other order the reset lets the voices ring on). The block rendered here takes
    // the voices' last few samples, so the next start is silent.
    fluid_synth_system_reset(synthesizer->synth);
    fluid_synth_all_sounds_off(synthesizer->synth, -1);
    synthesizer->RenderBlock();
    synthesizer->bufferHead = synthesizer->currentBuffer.size();
}

bool MidiPlayer::IsPlaying() const {
    std::lock_guard lock(m_OutputMutex);
    return audioSource.IsPlaying();
}

void MidiPlayer::NoteOn(int channel, int note, int velocity) {
    std::lock_guard guard(synthesizer->lock);
    if (synthesizer->synth) fluid_synth_noteon(synthesizer->synth, channel, note, velocity);
}

void MidiPlayer::NoteOff(int channel, int note) {
    std::lock_guard guard(synthesizer->lock);
    if (synthesizer->synth) fluid_synth_noteoff(synthesizer->synth, channel, note);
}

void MidiPlayer::OnAudioRead(float* data, int length) { synthesizer->Fill(data, length); }
