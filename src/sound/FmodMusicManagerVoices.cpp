// The sound front's short voices: drum pads, piano keys, metronome clicks and interface sounds,
// each held for a while and then faded out by the per-frame pass.
#include <algorithm>
#include <system_error>

#include "charts/CChip.h"
#include "core/AppConst.h"
#include "sound/FmodMusicManager.h"

namespace {

using Kessaro::EChannel;

// The default-sound key of a chart channel: its name. Only drum channels can have one.
std::string_view DrumKey(EChannel channel) {
    // An empty view for a channel without a case means no default to PlayDrumPad; the other
    // strings are looked up in defaultSound, so they must match its keys exactly.
    switch (channel) {
        case EChannel::LeftCymbalStop:
            return "LeftCymbalStop";
        case EChannel::SnareStick:
            return "SnareStick";
        case EChannel::HighTomStick:
            return "HighTomStick";
        case EChannel::LowTomStick:
            return "LowTomStick";
        case EChannel::FloorTomStick:
            return "FloorTomStick";
        case EChannel::HiHatClose:
            return "HiHatClose";
        case EChannel::Snare:
            return "Snare";
        case EChannel::BassDrum:
            return "BassDrum";
        case EChannel::HighTom:
            return "HighTom";
        case EChannel::LowTom:
            return "LowTom";
        case EChannel::Cymbal:
            return "Cymbal";
        case EChannel::FloorTom:
            return "FloorTom";
        case EChannel::HiHatOpen:
            return "HiHatOpen";
        case EChannel::RideCymbal:
            return "RideCymbal";
        case EChannel::LeftCymbal:
            return "LeftCymbal";
        case EChannel::LeftPedal:
            return "LeftPedal";
        case EChannel::LeftBassDrum:
            return "LeftBassDrum";
        default:
            return {};
    }
}

constexpr int kPianoKeys = 88;
constexpr int kLowestPianoNote = 21;  // A0

}  // namespace

// The caller must hold m_Lock, because this appends to fadeOutState, which FadePass erases from
// under the same lock. A null sound or group adds no entry.
void FmodMusicManager::StartVoiceLocked(const engine::SoundPtr& sound, const engine::ChannelGroupPtr& group,
                                        EVoiceKind kind, int tag) {
    if (!sound || !group) return;
    // When every channel is busy the mixer takes the least important one; its voice then reads as
    // stopped and the next pass drops it.
    const engine::Channel channel = fmodSystem->PlaySound(sound, group, false);
    if (!channel.IsPlaying()) return;
    fadeOutState.push_back({channel, tag, kVoiceHold_s, kind});
}

// A forced call takes the channel's default sound first, an unforced one the song's sound for
// wavIndex. Either falls back to the other, so a forced hit without a default still plays the
// song's sound; with neither, nothing plays.
void FmodMusicManager::PlayDrumPad(int wavIndex, Kessaro::EChannel eChannel, bool forceDefault) {
    const std::string_view key = DrumKey(eChannel);
    std::lock_guard lock(m_Lock);
    const auto byDefault = key.empty() ? defaultSound.end() : defaultSound.find(key);
    const engine::SoundPtr* sound = nullptr;
    if (forceDefault && byDefault != defaultSound.end()) {
        sound = &byDefault->second;
    } else if (const auto song = dtxWavSound.find(wavIndex); song != dtxWavSound.end()) {
        sound = &song->second;
    } else if (byDefault != defaultSound.end()) {
        sound = &byDefault->second;
    }
    // The pointer refers into one of the maps, so it is used before m_Lock is released.
    if (sound) StartVoiceLocked(*sound, noteGroup, EVoiceKind::Drum, Kessaro::ToInt(eChannel));
}

void FmodMusicManager::PlaySoundEffect(std::string_view key) {
    std::lock_guard lock(m_Lock);
    const auto it = defaultSound.find(key);
    if (it != defaultSound.end()) StartVoiceLocked(it->second, effectGroup, EVoiceKind::Interface, 0);
}

void FmodMusicManager::PlayClickSound(const Kessaro::CChip& chip) {
    const std::string_view key = chip.Number == 2 ? "Click2" : "Click1";
    std::lock_guard lock(m_Lock);
    const auto it = defaultSound.find(key);
    if (it != defaultSound.end()) StartVoiceLocked(it->second, clickGroup, EVoiceKind::Click, kClickTag);
}

void FmodMusicManager::PlayClickSound(const engine::SoundPtr& sound) {
    std::lock_guard lock(m_Lock);
    StartVoiceLocked(sound, clickGroup, EVoiceKind::Click, kClickTag);
}

// Reads the files without the lock, so playing and fading go on meanwhile. The map is built aside
// and swapped in whole, so PlayNoteOn never meets a half-filled one.
void FmodMusicManager::LoadPianoKey() {
    {
        std::lock_guard lock(m_Lock);
        if (m_Disposed || !m_PianoKey.empty()) return;
    }
    const std::filesystem::path folder = std::filesystem::path(AppConst::streamingAssetsPath()) / "Data";
    std::map<int, engine::SoundPtr> loaded;
    for (int i = 0; i < kPianoKeys; ++i) {
        const auto path = folder / (std::to_string(i) + ".dat");
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        // File 0.dat becomes note 21 and 87.dat note 108. One that is absent or fails to load
        // leaves its note out, and PlayNoteOn ignores that note.
        if (auto sound = LoadSample(path, engine::SoundMode::Sample))
            loaded.emplace(i + kLowestPianoNote, sound);
    }
    std::lock_guard lock(m_Lock);
    if (m_Disposed || !m_PianoKey.empty()) return;  // loaded meanwhile: keep the first
    m_PianoKey.swap(loaded);
}

void FmodMusicManager::PlayNoteOn(int note) {
    std::lock_guard lock(m_Lock);
    const auto it = m_PianoKey.find(note);
    if (it != m_PianoKey.end()) StartVoiceLocked(it->second, noteGroup, EVoiceKind::Piano, note);
}

void FmodMusicManager::PlayNoteOff(int note) {
    std::lock_guard lock(m_Lock);
    // The key's own voice: a piano voice of that note still held. One already fading is not it,
    // nor a drum voice whose channel number equals the note.
    const auto it = std::find_if(fadeOutState.begin(), fadeOutState.end(), [&](const FadeOutState& v) {
        return v.Kind == EVoiceKind::Piano && v.Note == note && v.LifeTime > 0;
    });
    if (it != fadeOutState.end()) it->LifeTime = 0;
}

void FmodMusicManager::SetEffcetVolume(float t) {
    // Holds t to 0..1, then scales it: 0.5 gives 0.6, and 1 or more gives 1.2.
    const float v = !(t >= 0.0f) ? 0.0f : std::min(t, 1.0f) * 1.2f;  // NaN counts as silent
    std::lock_guard lock(m_Lock);
    if (noteGroup) noteGroup->SetVolume(v);
}

void FmodMusicManager::FadePass(double dt) {
    // A negative or NaN step counts as zero, so it can neither lengthen a hold nor raise a volume.
    if (!(dt >= 0)) dt = 0;
    std::lock_guard lock(m_Lock);
    for (size_t i = 0; i < fadeOutState.size();) {
        FadeOutState& voice = fadeOutState[i];
        const bool playing = voice.channel.IsPlaying();
        const float volume = voice.channel.GetVolume();
        // A voice faded to zero by the previous pass is removed here, one pass later. The index
        // stays put after the erase because the next entry moves into slot i.
        if (!playing || volume <= 0.0f) {
            voice.channel.Stop();
            fadeOutState.erase(fadeOutState.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        voice.LifeTime -= dt;
        if (voice.LifeTime <= 0) {
            // The pass in which the hold runs out already fades by the full dt: with 0.01 s left
            // and a dt of 0.02, LifeTime becomes -0.01 and the volume drops by 0.02 times
            // kFadePerSecond.
            voice.channel.SetVolume(std::max(volume - static_cast<float>(kFadePerSecond * dt), 0.0f));
        }
        ++i;
    }
}
