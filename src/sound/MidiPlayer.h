// A live-note player: MIDI notes rendered by FluidSynth from a SoundFont and fed to the sound layer
// as a user sound. It stands beside the sound front; nothing in the game needs one yet.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioSystem.h"

class MidiPlayer {
public:
    // The General MIDI SoundFont of Debian's timgm6mb-soundfont package.
    static constexpr const char* kDefaultBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

    // Makes the synthesizer and loads `bankSource`. The system is borrowed and must outlive the
    // player; a null group means the master group.
    explicit MidiPlayer(engine::AudioSystem& system, std::filesystem::path bankSource = kDefaultBank,
                        engine::ChannelGroupPtr group = nullptr);
    ~MidiPlayer();
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    static MidiPlayer* Instance() { return m_Instance; }

    // Replaces the bank: every note stops. A bank that cannot be read is logged and leaves silence.
    bool LoadBank(const std::filesystem::path& bank);
    bool HasBank() const;
    const std::filesystem::path& PatchBank() const { return patchBank; }

    // Starts the output (the user sound's channel).
    void Play();
    // Stops the output, then cuts every note without release and resets programs and controllers.
    void Stop();
    bool IsPlaying() const;
    // Any thread.
    void NoteOn(int channel, int note, int velocity);
    void NoteOff(int channel, int note);

    // The output's pull, on the audio thread: fills `length` interleaved stereo samples with the
    // synthesizer's blocks, each rendered sample used once and in order.
    void OnAudioRead(float* data, int length);

    static constexpr int channel = 2;  // audio channels of the output
    static constexpr int sampleRate = 44100;
    static constexpr int bufferSize = 1024;  // frames the synthesizer renders at a time

private:
    struct Synthesizer;

    inline static MidiPlayer* m_Instance = nullptr;

    engine::AudioSystem& m_System;
    engine::ChannelGroupPtr m_Group;
    std::filesystem::path bankSource;
    std::filesystem::path patchBank;
    // Shared with the user sound's render callback, which may outlive the player by a block.
    std::shared_ptr<Synthesizer> synthesizer;
    engine::SoundPtr m_UserSound;
    mutable std::mutex m_OutputMutex;  // audioSource
    engine::Channel audioSource;
};
