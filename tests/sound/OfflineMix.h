// An offline sound system for the sound front's tests, sound files written at test time with
// libsndfile, and measures on what was mixed.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "engine/audio/AudioSystem.h"

namespace mixtest {

// 32 channels on the offline output at 48 kHz: blocks are mixed only when Render asks.
class OfflineMix {
public:
    static constexpr int kRate = 48000;
    OfflineMix();
    engine::AudioSystem& System() { return m_System; }
    // `frames` frames of interleaved stereo.
    std::vector<float> Render(int frames);
    std::vector<float> RenderSeconds(double seconds) { return Render(static_cast<int>(seconds * kRate)); }

private:
    engine::AudioSystem m_System;
};

// Mono PCM16 WAV of a sine.
void WriteSine(const std::filesystem::path& path, double hz, double seconds, int rate = 44100,
               float amplitude = 0.5f);
double Rms(const std::vector<float>& samples);
// The last `frames` stereo frames of a render.
std::vector<float> Tail(const std::vector<float>& stereo, int frames);

// Polls until done() or the time runs out; loader and audio threads work in real time.
bool WaitFor(const std::function<bool()>& done, double seconds = 5.0);

}  // namespace mixtest
