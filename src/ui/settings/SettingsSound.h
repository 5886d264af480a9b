// What the settings screens ask of the sound front: the latency test's click samples and clicks,
// the pads' built-in sounds, and the tone tab's reload of the drum samples. The sound front
// answers when it exists; tests install a recorder. Main thread only.
#pragma once

#include <string>

#include "core/EPad.h"
#include "engine/Task.h"
#include "engine/audio/Sound.h"

namespace ui {

class SettingsSound {
public:
    virtual ~SettingsSound() = default;

    // A sample made from a file; null without a sound front or when the file does not load.
    virtual engine::SoundPtr CreateSound(const std::string& path);
    // One click on the click channel group; `which` is 1 for the accented click, 2 for the other.
    virtual void PlayClickSound(const engine::SoundPtr& sound, int which);
    // The pad's built-in drum sound.
    virtual void PlayDrumPad(EPad pad);
    // Copies any missing built-in sound into the data folder and reloads the drum samples from
    // that tone folder.
    virtual engine::Task LoadDefaultSoundAndroid(std::string toneFolder);

    // The installed one, or the sound front's.
    static SettingsSound& Current();
    // Null puts the sound front's back; the object must outlive its installation.
    static void Install(SettingsSound* sound);
};

}  // namespace ui
