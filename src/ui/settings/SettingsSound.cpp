// The settings screens' sounds on the sound front.
#include "ui/settings/SettingsSound.h"

#include "charts/EnumConverter.h"
#include "engine/audio/AudioTypes.h"
#include "sound/FmodMusicManager.h"

namespace ui {

namespace {

SettingsSound* g_Installed = nullptr;

}  // namespace

engine::SoundPtr SettingsSound::CreateSound(const std::string& path) {
    auto* front = FmodMusicManager::Instance();
    return front ? front->CreateSound(path, engine::SoundMode::Default) : nullptr;
}

void SettingsSound::PlayClickSound(const engine::SoundPtr& sound, int /*which*/) {
    auto* front = FmodMusicManager::Instance();
    if (front && sound) front->PlayClickSound(sound);
}

void SettingsSound::PlayDrumPad(EPad pad) {
    // No song sound has number -1: the pad's channel plays its default sample.
    if (auto* front = FmodMusicManager::Instance())
        front->PlayDrumPad(-1, EnumConverter::EchannelFromPad(pad), false);
}

engine::Task SettingsSound::LoadDefaultSoundAndroid(std::string toneFolder) {
    if (auto* front = FmodMusicManager::Instance())
        co_await front->LoadDefaultSoundAndroid(std::move(toneFolder));
}

SettingsSound& SettingsSound::Current() {
    static SettingsSound front;
    return g_Installed ? *g_Installed : front;
}

void SettingsSound::Install(SettingsSound* sound) { g_Installed = sound; }

}  // namespace ui
