// The sound front: the one owner of sound in the program. It runs the sound system and its channel
// groups, keeps the built-in, song and piano sounds, plays a song's music in step with the play
// clock, and every short voice (drum, piano, click, interface) with its fade. Any thread may call it.
//
// The music follows the play clock all the time: every frame the front tells the mixer where the
// clock says the music should be heard, and the mixer keeps it there block by block.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "charts/EChannel.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "engine/audio/AudioSystem.h"
#include "sound/IMusicClock.h"
#include "sound/ISongSounds.h"
#include "sound/PreviewPlayer.h"

namespace Kessaro {
class CChip;
}

class FmodMusicManager : public engine::Component {
public:
    // Where the mix goes: the sound card through SDL by default; tests render offline.
    struct Options {
        engine::OutputConfig output;
        std::unique_ptr<engine::IAudioOutput> device;  // null: chosen from output.mode
    };

    // What a voice is, so that a piano key's release never touches a drum voice of the same tag.
    enum class EVoiceKind { Drum, Piano, Click, Interface };

    // One playing voice: it holds for LifeTime seconds, then fades out.
    struct FadeOutState {
        engine::Channel channel;
        int Note = 0;  // MIDI note, chart channel, 236 for a click, 0 for an interface sound
        double LifeTime = 4.0;
        EVoiceKind Kind = EVoiceKind::Drum;
    };

    static constexpr double kVoiceHold_s = 4.0;
    static constexpr double kFadePerSecond = 2.0;
    static constexpr int kClickTag = 236;

    FmodMusicManager();
    explicit FmodMusicManager(Options options);
    ~FmodMusicManager() override;

    // The one sound front, or null before it starts and after Dispose. Safe from any thread.
    static FmodMusicManager* Instance() { return m_Instance.load(); }

    // Set-up: the system, the pitch shift, the groups, then the default sounds of the chosen tone.
    void Awake() override;
    // Per frame: the system's update, then the fade pass.
    void Update() override;
    void OnDestroy() override;

    // At quit: stops the preview, stops and releases the groups, releases the default and song
    // sounds, then the system. Once; nothing sounds afterwards.
    static void Dispose();

    // --- Default sounds and tone quality (main thread)

    // Switches the drum tone ("22kHz", "11kHz"); nothing when that tone was loaded last this way.
    void LoadDefaultSound(const std::string& toneQuality);
    // Copies the missing working copies of one tone folder from the package, then loads them; a
    // failed copy ends it with the sounds loaded before. Run it with StartCoroutine.
    engine::Task LoadDefaultSoundAndroid(std::string tonekey);
    // Loads every default sound from baseDir (interface sounds at its top, drums in tonekey).
    void LoadDefaultSound(const std::string& baseDir, const std::string& tonekey);
    // A sound from a file; null (and a log line) when it cannot be made.
    engine::SoundPtr CreateSound(const std::string& soundPath, unsigned mode);
    // Un-pauses the music, note, effect and click groups.
    void InitMusic();

    // --- Song sounds and background music (main thread)

    // Forgets the previous song's sounds and the music slots.
    void Init();
    // The song's music as streams, its drum sounds as samples, by their chart numbers.
    void LoadSound(const ISongSounds& songFile, const std::string& songFolder);
    // Starts song sound nNumber as music where the play clock is. `channel` is not used.
    void PlayBGM(Kessaro::EChannel channel, int nNumber, double noteOnTime_ms, double LastedTime_ms,
                 int bgmOffset_ms);
    // Resume after a pause, at the position the play clock asks for.
    void PlayBGM();
    void PauseBGM();
    // Game speed 0.5 .. 2: faster music at its own key.
    void SetPitch(float speed);
    void SetMidiInOffset(int offset_ms);
    void AddBgmOffset(int offset_ms);
    // Every playing music channel to where the play clock asks for.
    void AlignBgmTime();
    void SetBgmVolume(float t);
    void SetBgmMute(bool b);
    // Ends the music (its group goes) and cuts the drum, interface and click voices.
    void StopAllMusic();
    // Releases the song's sounds.
    void HandleMusicByExit();
    double GetBgmPostion() const;
    // The play run's clock while a run exists; null when it ends. It must outlive its installation.
    void SetMusicClock(const IMusicClock* clock);

    // --- Voices (any thread)

    void PlayDrumPad(int wavIndex, Kessaro::EChannel eChannel, bool forceDefault);
    void PlaySoundEffect(std::string_view key);
    // "Click1" on a bar start (Number 1), "Click2" on the other beats.
    void PlayClickSound(const Kessaro::CChip& chip);
    void PlayClickSound(const engine::SoundPtr& sound);
    // The 88 piano samples, once: streamingAssets/Data/0.dat .. 87.dat for MIDI notes 21 .. 108.
    void LoadPianoKey();
    void PlayNoteOn(int note);
    // Releases the first voice of that piano note still held.
    void PlayNoteOff(int note);
    void SetEffcetVolume(float t);

    // --- Song previews (main thread), played by the preview player in the preview group

    void PlayPreviewSound(const std::string& realPath);
    void StopPreviewSound();
    PreviewPlayer* Preview() { return m_Preview.get(); }

    // --- Read-outs (tests, screens)

    engine::AudioSystem& System() { return *fmodSystem; }
    engine::ChannelGroupPtr MusicGroup() const;
    engine::ChannelGroupPtr NoteGroup() const;
    engine::ChannelGroupPtr EffectGroup() const;
    engine::ChannelGroupPtr ClickGroup() const;
    engine::ChannelGroupPtr PreviewGroup() const;
    engine::DspPtr PitchShift() const { return dsp; }
    engine::SoundPtr DefaultSound(std::string_view key) const;
    size_t DefaultSoundCount() const;
    engine::SoundPtr SongSound(int number) const;
    size_t SongSoundCount() const;
    engine::SoundPtr PianoKey(int note) const;
    std::vector<FadeOutState> Voices() const;
    std::string CurrentToneQuality() const;
    float MusicSpeed() const;
    float BgmVolume() const;
    bool Disposed() const;

private:
    using SoundTable = std::map<std::string, engine::SoundPtr, std::less<>>;
    // One music channel and the chart time and offset it was started for.
    struct MusicSlot {
        engine::Channel channel;
        double bgmStartTime = 0;
        int bgmOffsetTime = 0;
    };

    void Shutdown();
    void FadePass(double dt);
    // The input-latency lead of the music, in music milliseconds.
    double LeadLocked() const;
    // `always`: seek even when the music is within a millisecond (a resume: what the device still
    // held when it paused is not heard again).
    void AlignLocked(bool always = false);
    // Where the play clock says a music slot should be heard now; false without a run.
    bool TargetLocked(const MusicSlot& slot, double& targetMs) const;
    // Tells the mixer the clock for every music channel.
    void FollowLocked();
    void StartVoiceLocked(const engine::SoundPtr& sound, const engine::ChannelGroupPtr& group,
                          EVoiceKind kind, int tag);
    engine::SoundPtr LoadSample(const std::filesystem::path& path, unsigned mode);
    static void ReleaseAll(SoundTable& table);
    static void ReleaseAll(std::map<int, engine::SoundPtr>& table);

    static inline std::atomic<FmodMusicManager*> m_Instance{nullptr};

    Options m_Options;
    int maxchannels = 32;
    std::unique_ptr<engine::AudioSystem> fmodSystem;  // made once; never reset
    engine::DspPtr dsp;                               // the pitch shift; made once
    std::unique_ptr<PreviewPlayer> m_Preview;         // made once, with the groups

    // Everything below is guarded by m_Lock. Calls hold it only across short mixer calls:
    // decoding and file I/O happen outside it.
    mutable std::mutex m_Lock;
    engine::ChannelGroupPtr musicGroup;  // one per play run: made at its first music start
    engine::ChannelGroupPtr noteGroup;
    engine::ChannelGroupPtr effectGroup;
    engine::ChannelGroupPtr clickGroup;
    engine::ChannelGroupPtr previewGroup;
    std::vector<MusicSlot> m_MusicSlots;
    int midiInOffset_ms = 0;
    float musicSpeed = 1.0f;
    float bgmVolume = 1.0f;
    SoundTable defaultSound;
    std::map<int, engine::SoundPtr> dtxWavSound;
    std::map<int, engine::SoundPtr> m_PianoKey;
    std::vector<FadeOutState> fadeOutState;
    std::string currentToneQuality;
    const IMusicClock* m_Clock = nullptr;
    bool m_Disposed = false;
};
