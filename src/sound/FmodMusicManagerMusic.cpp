// The sound front's song sounds and background music: loading a chart's sounds, starting the music
// on the output sample where the play clock is, and keeping it there: through pauses, speed and
// offset changes by seeking, and in between by having the mixer follow the clock.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "engine/Log.h"
#include "engine/io/PathResolver.h"
#include "engine/text/TextFormat.h"
#include "sound/FmodMusicManager.h"

namespace {

namespace fs = std::filesystem;

// An alignment closer than this is left to the mixer's following, which makes no jump.
constexpr double kSeekFromMs = 1.0;

bool IsSoundExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".ogg" || ext == ".mp3" || ext == ".wav" || ext == ".xa";
}

}  // namespace

void FmodMusicManager::Init() {
    std::map<int, engine::SoundPtr> old;
    {
        std::lock_guard lock(m_Lock);
        old.swap(dtxWavSound);
        m_MusicSlots.clear();
    }
    ReleaseAll(old);
    InitMusic();
}

void FmodMusicManager::LoadSound(const ISongSounds& songFile, const std::string& songFolder) {
    Init();
    if (Disposed()) return;
    struct Failure {
        fs::path path;
        engine::AudioResult result;
    };
    std::optional<Failure> musicFailure;
    std::map<int, engine::SoundPtr> loaded;
    // Decoded outside the lock: drum hits meanwhile find the default sounds.
    for (const auto& wav : songFile.ListWAV()) {
        const auto path = engine::ResolveUnder(songFolder, AppConst::ReplaceSeparatorChar(wav.strFileName));
        if (!path) {
            engine::Log::Error(
                engine::FormatText("Song sound outside the song's folder: {0}", wav.strFileName));
            continue;
        }
        if (!IsSoundExtension(*path)) continue;
        std::error_code ec;
        if (!fs::exists(*path, ec)) {
            engine::Log::Error(engine::FormatText("Song sound not found: {0}", path->string()));
            continue;
        }
        if (wav.bIsBGMSound) {
            auto made = fmodSystem->CreateSound(*path, engine::SoundMode::Stream);
            if (made.result == engine::AudioResult::OK) {
                loaded[wav.nNumber_Internal] = std::move(made.sound);
            } else {
                engine::Log::Error(engine::FormatText("Song music could not be loaded: {0} ({1})",
                                                      path->string(), engine::ResultName(made.result)));
                musicFailure = Failure{*path, made.result};
            }
        } else if (wav.bIsDrumsSound) {
            if (auto sound = LoadSample(*path, engine::SoundMode::Sample)) {
                loaded[wav.nNumber_Internal] = std::move(sound);
            }
        }
    }
    {
        std::lock_guard lock(m_Lock);
        if (m_Disposed) {
            ReleaseAll(loaded);
            return;
        }
        dtxWavSound.swap(loaded);
    }
    ReleaseAll(loaded);  // empty unless another load came in between
    if (musicFailure) {
        const std::string text =
            engine::FormatText("错误 {0} \n文件名 {1}", engine::ResultName(musicFailure->result),
                               musicFailure->path.filename().string());
        AppServices::Screens().MessageBoxShow("加载 BGM 发生错误", text, MessageBoxType::Done, nullptr,
                                              nullptr, 30);
    }
}

double FmodMusicManager::LeadLocked() const {
    // The lead is meant in real time: the music runs musicSpeed times faster, so its share of the
    // music grows with it. At speed 1 it is the offset itself.
    return static_cast<double>(musicSpeed) * midiInOffset_ms;
}

void FmodMusicManager::PlayBGM(Kessaro::EChannel /*channel*/, int nNumber, double noteOnTime_ms,
                               double LastedTime_ms, int bgmOffset_ms) {
    std::lock_guard lock(m_Lock);
    if (m_Disposed) return;
    const auto it = dtxWavSound.find(nNumber);
    if (it == dtxWavSound.end()) return;
    const engine::SoundPtr& sound = it->second;
    const double len = sound->GetLengthMs();
    const double start = std::max(LastedTime_ms - noteOnTime_ms + bgmOffset_ms, 0.0);
    // Past the end nothing starts, also when only the lead takes it there (it would not restart
    // the music from its top).
    const double position = std::max(LeadLocked() + std::trunc(start), 0.0);
    if (!std::isfinite(start) || start >= len || position >= len) return;

    dsp->SetParameterFloat(engine::PitchShiftParam::Pitch, 1.0f / musicSpeed);
    // One group for the whole run, so that pause, stop and speed reach every music chip.
    if (!musicGroup) {
        musicGroup = fmodSystem->CreateChannelGroup("musicGroup");
        musicGroup->AddDSP(0, dsp);
    }
    musicGroup->SetPitch(musicSpeed);
    musicGroup->SetVolume(bgmVolume);

    engine::PlayOptions options;
    // The clock has moved on since the run read it this frame: the music starts on the sample that
    // is being heard now, that much further in.
    options.positionMs = position + (m_Clock ? m_Clock->SinceLasted_ms() : 0.0);
    options.startSample = fmodSystem->HeardSample();
    options.priority = 0;  // music gives way last when channels run short
    const auto played = fmodSystem->PlaySound(sound, musicGroup, options);
    if (played.result != engine::AudioResult::OK) {
        engine::Log::Error(engine::FormatText("Music could not start: {0} ({1})", sound->Name(),
                                              engine::ResultName(played.result)));
        return;
    }
    // A stream plays on one channel at a time: its earlier slot went with the restart.
    std::erase_if(m_MusicSlots, [](const MusicSlot& slot) { return !slot.channel.IsPlaying(); });
    m_MusicSlots.push_back({played.channel, noteOnTime_ms, bgmOffset_ms});
    FollowLocked();
}

bool FmodMusicManager::TargetLocked(const MusicSlot& slot, double& targetMs) const {
    if (!m_Clock) return false;  // no play run
    const double lasted = m_Clock->LastedTime_ms() + m_Clock->SinceLasted_ms();
    targetMs = lasted - slot.bgmStartTime + slot.bgmOffsetTime + LeadLocked();
    return std::isfinite(targetMs);
}

void FmodMusicManager::FollowLocked() {
    if (!m_Clock || !musicGroup || musicGroup->GetPaused()) return;
    const std::int64_t now = fmodSystem->HeardSample();
    const double msPerSample = static_cast<double>(musicSpeed) * 1000.0 / fmodSystem->SampleRate();
    for (auto& slot : m_MusicSlots) {
        double target = 0;
        if (!slot.channel.IsPlaying() || !TargetLocked(slot, target) || target < 0) continue;
        slot.channel.Follow({now, target, msPerSample});
    }
}

void FmodMusicManager::AlignLocked(bool always) {
    for (auto& slot : m_MusicSlots) {
        double target = 0;
        if (!slot.channel.IsPlaying() || !TargetLocked(slot, target) || target < 0) continue;
        // Past the end this stops the channel: the clock has passed the music's end.
        if (always || std::abs(target - slot.channel.GetPositionMs()) >= kSeekFromMs) {
            slot.channel.SetPositionMs(std::trunc(target));
        }
    }
    FollowLocked();
}

void FmodMusicManager::AlignBgmTime() {
    std::lock_guard lock(m_Lock);
    AlignLocked();
}

void FmodMusicManager::PlayBGM() {
    std::lock_guard lock(m_Lock);
    if (!musicGroup) return;
    musicGroup->SetPaused(false);
    AlignLocked(true);
}

void FmodMusicManager::PauseBGM() {
    std::lock_guard lock(m_Lock);
    if (musicGroup) musicGroup->SetPaused(true);
}

void FmodMusicManager::SetPitch(float speed) {
    if (std::isnan(speed)) return;
    speed = std::clamp(speed, 0.5f, 2.0f);
    std::lock_guard lock(m_Lock);
    if (m_Disposed) return;
    musicSpeed = speed;
    if (musicGroup) musicGroup->SetPitch(speed);
    dsp->SetParameterFloat(engine::PitchShiftParam::Pitch, 1.0f / speed);
    AlignLocked();
}

void FmodMusicManager::SetMidiInOffset(int offset_ms) {
    std::lock_guard lock(m_Lock);
    midiInOffset_ms = offset_ms;
    AlignLocked();
}

void FmodMusicManager::AddBgmOffset(int offset_ms) {
    std::lock_guard lock(m_Lock);
    for (auto& slot : m_MusicSlots) slot.bgmOffsetTime += offset_ms;
    AlignLocked();
}

void FmodMusicManager::SetBgmVolume(float t) {
    const float v = !(t >= 0.0f) ? 0.0f : std::min(t, 1.0f) * 0.5f;  // NaN counts as silent
    std::lock_guard lock(m_Lock);
    bgmVolume = v;
    if (musicGroup) musicGroup->SetVolume(v);
}

void FmodMusicManager::SetBgmMute(bool b) {
    std::lock_guard lock(m_Lock);
    if (musicGroup) musicGroup->SetMute(b);
}

void FmodMusicManager::StopAllMusic() {
    std::lock_guard lock(m_Lock);
    if (musicGroup) {
        musicGroup->Stop();
        musicGroup->Release();
        musicGroup = nullptr;
    }
    m_MusicSlots.clear();
    for (const auto& group : {noteGroup, effectGroup, clickGroup}) {
        if (group) group->Stop();
    }
}

void FmodMusicManager::HandleMusicByExit() {
    std::map<int, engine::SoundPtr> old;
    {
        std::lock_guard lock(m_Lock);
        old.swap(dtxWavSound);
    }
    ReleaseAll(old);
}

double FmodMusicManager::GetBgmPostion() const {
    std::lock_guard lock(m_Lock);
    if (!musicGroup || musicGroup->GetNumChannels() == 0) return 0.0;
    return musicGroup->GetChannel(0).GetPositionMs();
}

void FmodMusicManager::SetMusicClock(const IMusicClock* clock) {
    std::lock_guard lock(m_Lock);
    m_Clock = clock;
    if (clock) {
        FollowLocked();
        return;
    }
    for (auto& slot : m_MusicSlots) slot.channel.StopFollowing();  // no run: the music plays freely
}
