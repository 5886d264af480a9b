// A throw-away program around the sound front for its tests: a data folder whose packaged default
// sounds and piano keys are written at test time, a test runtime on it, and the front on the
// offline output, so every mixed block is rendered by the test itself.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "sound/FmodMusicManager.h"
#include "support/AudioFixtures.h"
#include "support/RecordingServices.h"
#include "support/TestApp.h"

namespace fronttest {

// The packaged sounds the fixture writes: drums of "Drum1" last 100 ms, of "Drum2" 50 ms, all at
// kDrumLevel; interface sounds last 25 ms, each at its own level (EffectLevel).
inline constexpr double kDrum1Ms = 100;
inline constexpr double kDrum2Ms = 50;
inline constexpr double kEffectMs = 25;
inline constexpr float kDrumLevel = 0.25f;
float EffectLevel(const std::string& key);
// DefaultSound/ under dataFolder with all 19 files (interface at the top, drums in Drum1 and Drum2).
void WritePackagedDefaultSounds(const std::filesystem::path& dataFolder);
// Data/0.dat .. 87.dat (MIDI notes 21 .. 108), each 1 s at 0.125, except the keys in `missing`.
void WritePianoKeys(const std::filesystem::path& dataFolder, const std::vector<int>& missing = {});

// A chart's sound table given as a list.
class FakeSongSounds : public ISongSounds {
public:
    std::vector<SongSoundEntry> entries;
    std::vector<SongSoundEntry> ListWAV() const override { return entries; }
};

// The play run's clock, set by the test.
class FakeRunClock : public IMusicClock {
public:
    double now = 0;
    double LastedTime_ms() const override { return now; }
};

class FrontApp {
public:
    // Writes the packaged default sounds unless told not to; the settings start at their reset values.
    explicit FrontApp(bool packaged = true);
    ~FrontApp();

    // Adds the front to a fresh object, as the start screen does.
    FmodMusicManager& Start();
    // Destroys that object (the front goes with it).
    void Stop();
    FmodMusicManager& Front() { return *m_Front; }
    FmodMusicManager* operator->() { return m_Front; }

    // Mixes `frames` frames of interleaved stereo in 256-frame blocks.
    std::vector<float> Render(int frames) { return audiotest::RenderBlocks(m_Front->System(), frames); }
    std::vector<float> RenderMs(double ms) {
        return Render(static_cast<int>(ms * audiotest::kRate / 1000.0));
    }
    // Whether a line of that type holding `part` was logged.
    bool Logged(engine::LogType type, std::string_view part);
    // One frame of dt seconds: the front's update and fade pass.
    void Step(double dt) { app.Step(dt); }

    const std::filesystem::path& DataFolder() const { return data.Path(); }
    std::filesystem::path Packaged() const { return data.Path() / "DefaultSound"; }
    // The working copies (AppConst::defaultSoundPath).
    std::filesystem::path Working() const;

    testsupport::RecordingServices services;  // dialogs land in services.screens.dialogs
    testsupport::TempDir data;                // the program's data folder
    testsupport::TestApp app;

private:
    engine::GameObject* m_Object = nullptr;
    FmodMusicManager* m_Front = nullptr;
};

}  // namespace fronttest
