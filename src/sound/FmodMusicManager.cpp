// The sound front's set-up, its default sounds and their working copies, tone quality, read-outs
// and shut-down.
#include "sound/FmodMusicManager.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/AppConst.h"
#include "core/LocalConfig.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/PathResolver.h"
#include "engine/text/TextFormat.h"

namespace {

namespace fs = std::filesystem;

// The reset values of the settings' tables, used when a settings file left a table empty (the
// program would otherwise never have built-in sounds again).
const core::StringMap& BuiltInQuality() {
    static const core::StringMap table{{"22kHz", "Drum1"}, {"11kHz", "Drum2"}};
    return table;
}

const core::StringList& BuiltInEffects() {
    static const core::StringList list{"Click", "Click1", "Click2", "Select", "Cancel", "Change", "Msg"};
    return list;
}

// Returns a copy, so the loops over it, one of them in a coroutine, do not depend on the settings
// table staying unchanged.
std::vector<std::pair<std::string, std::string>> SoundFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    if (LocalConfig::defaultSound && !LocalConfig::defaultSound->empty()) {
        for (const auto& [key, file] : *LocalConfig::defaultSound) files.emplace_back(key, file);
    } else {
        for (const auto& [key, file] : LocalConfig::DefaultSoundTable()) files.emplace_back(key, file);
    }
    return files;
}

const core::StringMap& QualityTable() {
    return LocalConfig::quality && !LocalConfig::quality->empty() ? *LocalConfig::quality : BuiltInQuality();
}

// Decides the folder a sound is kept in: a key on this list sits at the top, any other key in the
// tone folder.
bool IsEffectKey(const std::string& key) {
    const auto& list = LocalConfig::defaultEffect && !LocalConfig::defaultEffect->empty()
                           ? *LocalConfig::defaultEffect
                           : BuiltInEffects();
    return std::find(list.begin(), list.end(), key) != list.end();
}

// Where a default sound lives under a folder: interface sounds at its top, drums in the tone
// folder. The names come from the settings file, so they resolve under the folder or not at all.
std::optional<fs::path> SoundPathUnder(const fs::path& root, const std::string& key, const std::string& file,
                                       const std::string& tonekey) {
    // With tone folder "Drum1", the key "Click" gives root/file, while a key that is not on the
    // effect list gives root/Drum1/file.
    return engine::ResolveUnder(root, IsEffectKey(key) ? file : tonekey + "/" + file);
}

// An empty file gives an empty string, not nullopt, so a caller that needs content has to test for
// both.
std::optional<std::string> ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

FmodMusicManager::FmodMusicManager() : FmodMusicManager(Options{}) {}

// Only makes the system object; Awake starts it and makes the groups and the preview player.
FmodMusicManager::FmodMusicManager(Options options)
    : m_Options(std::move(options)), fmodSystem(std::make_unique<engine::AudioSystem>()) {}

// Does nothing more when OnDestroy or Dispose has already shut the front down, since Shutdown runs
// its teardown once.
FmodMusicManager::~FmodMusicManager() { Shutdown(); }

void FmodMusicManager::Awake() {
    m_Instance = this;
    // The output device is moved out of the options here, so it can be handed over only once. A
    // failed start is logged and the set-up goes on, so the groups and the preview player are
    // still made.
    const auto result = fmodSystem->Init(maxchannels, m_Options.output, std::move(m_Options.device));
    if (result != engine::AudioResult::OK) {
        engine::Log::Error(
            engine::FormatText("Sound system could not start: {0}", engine::ResultName(result)));
    }
    dsp = fmodSystem->CreateDSP(engine::DspType::PitchShift);
    {
        // The instance is already published above, so other threads may be calling in while the
        // groups are being made.
        std::lock_guard lock(m_Lock);
        noteGroup = fmodSystem->CreateChannelGroup("noteGroup");
        effectGroup = fmodSystem->CreateChannelGroup("effectGroup");
        clickGroup = fmodSystem->CreateChannelGroup("clickGroup");
        previewGroup = fmodSystem->CreateChannelGroup("previewGroup");
        effectGroup->SetVolume(0.2f);
        fadeOutState.reserve(128);  // a hit appends without allocating
        m_MusicSlots.reserve(8);
    }
    m_Preview = std::make_unique<PreviewPlayer>(*fmodSystem, previewGroup, runtime().Loop());
    // Called after the lock is let go: it takes m_Lock itself, and a std::mutex must not be locked
    // twice by one thread.
    LoadDefaultSound(LocalConfig::toneQuality);
}

void FmodMusicManager::Update() {
    fmodSystem->Update();
    FadePass(runtime().Loop().DeltaTime());
    // The clock as it reads now, for the mixer to keep the music on until the next frame.
    std::lock_guard lock(m_Lock);
    // Methods ending in Locked expect the caller to hold m_Lock and do not take it themselves.
    FollowLocked();
}

void FmodMusicManager::OnDestroy() {
    FmodMusicManager* self = this;
    // Clears the pointer only if it still names this object, so a front that has since taken its
    // place stays reachable.
    m_Instance.compare_exchange_strong(self, nullptr);
    Shutdown();
}

void FmodMusicManager::Dispose() {
    // The exchange hands the pointer to one caller only; a second Dispose finds null and does
    // nothing.
    FmodMusicManager* self = m_Instance.exchange(nullptr);
    if (self) self->Shutdown();
}

// Takes everything out of the members under the lock, then stops and releases it from locals
// without the lock. Calls that arrive meanwhile find null groups and empty tables. The order is
// preview, groups, sounds, system, because each step uses what the later ones take down.
void FmodMusicManager::Shutdown() {
    {
        std::lock_guard lock(m_Lock);
        if (m_Disposed) return;
    }
    // The loader thread ends before the system it plays through goes.
    if (m_Preview) m_Preview->Dispose();
    std::vector<engine::ChannelGroupPtr> groups;
    SoundTable defaults;
    std::map<int, engine::SoundPtr> song;
    std::map<int, engine::SoundPtr> piano;
    {
        std::lock_guard lock(m_Lock);
        // Tested again because the lock was free while the preview was disposed of: two callers
        // can both pass the first test, and only one may go on.
        if (m_Disposed) return;
        m_Disposed = true;
        groups = {std::exchange(musicGroup, nullptr), std::exchange(noteGroup, nullptr),
                  std::exchange(effectGroup, nullptr), std::exchange(clickGroup, nullptr),
                  std::exchange(previewGroup, nullptr)};
        defaults.swap(defaultSound);
        song.swap(dtxWavSound);
        piano.swap(m_PianoKey);
        fadeOutState.clear();
        m_MusicSlots.clear();
        m_Clock = nullptr;
    }
    // The music group is empty before the first music start; stopping it then does nothing.
    for (auto& group : groups) {
        if (group) group->Stop();
    }
    // A second loop, so that every group has stopped before the first one is released, and both
    // loops are done before the sounds go.
    for (auto& group : groups) {
        if (group) group->Release();
    }
    ReleaseAll(defaults);
    ReleaseAll(song);
    // The piano samples go with the system, as the sound library would free them.
    piano.clear();
    fmodSystem->Release();
}

// Takes no lock, so the table must be out of other threads' reach; callers pass a local one they
// have swapped or filled. Entries must not be null.
void FmodMusicManager::ReleaseAll(SoundTable& table) {
    for (auto& [key, sound] : table) sound->Release();
    table.clear();
}

void FmodMusicManager::ReleaseAll(std::map<int, engine::SoundPtr>& table) {
    for (auto& [number, sound] : table) sound->Release();
    table.clear();
}

// Turns a tone name into its folder and starts the copy-and-load coroutine. With the built-in
// table "22kHz" leads to "Drum1". The current tone starts out empty, so the first call with a real
// name gets through.
void FmodMusicManager::LoadDefaultSound(const std::string& toneQuality) {
    {
        std::lock_guard lock(m_Lock);
        if (m_Disposed || toneQuality == currentToneQuality) return;
    }
    const auto& quality = QualityTable();
    const auto folder = quality.find(toneQuality);
    if (folder == quality.end()) {
        // Looked up before it is remembered, so that a later call with a known tone still loads.
        engine::Log::Error(engine::FormatText("Unknown tone quality: {0}", toneQuality));
        return;
    }
    {
        std::lock_guard lock(m_Lock);
        // Remembered before the coroutine runs, so asking for the same tone again while it works
        // does not start a second copy.
        currentToneQuality = toneQuality;
    }
    // The folder name is passed by value and lives in the coroutine, which therefore does not
    // depend on the table entry.
    StartCoroutine(LoadDefaultSoundAndroid(folder->second));
}

// Works through the same relative paths under two roots, the packaged folder and the writable one,
// and fills in what the second lacks. Each co_return skips the load at the end, which leaves the
// sound table as it was.
engine::Task FmodMusicManager::LoadDefaultSoundAndroid(std::string tonekey) {
    const fs::path target = AppConst::defaultSoundPath();
    const fs::path packaged = fs::path(AppConst::streamingAssetsPath()) / "DefaultSound";
    std::error_code ec;
    fs::create_directories(target, ec);
    // The tone folder's name can come from the settings file as well, so it too has to resolve
    // under the target.
    const auto toneFolder = engine::ResolveUnder(target, tonekey);
    if (ec || !toneFolder) {
        engine::Log::Error(engine::FormatText("Default sound folder {0} could not be made: {1}",
                                              (target / tonekey).string(), ec.message()));
        co_return;
    }
    for (const auto& [key, file] : SoundFiles()) {
        const auto to = SoundPathUnder(target, key, file, tonekey);
        const auto from = SoundPathUnder(packaged, key, file, tonekey);
        if (!to || !from) {
            engine::Log::Error(
                engine::FormatText("Default sound {0} names a path outside its folder: {1}", key, file));
            // One bad name costs only that sound; the rest are still copied and loaded.
            continue;
        }
        engine::RemoveLeftoverTemporaries(*to);  // of a copy that was killed
        if (fs::exists(*to, ec)) continue;       // copies are never refreshed
        fs::create_directories(*toneFolder, ec);
        // The error code decides, not the return value: create_directories also returns false when
        // the folder is already there.
        if (ec) {
            engine::Log::Error(engine::FormatText("Default sound folder {0} could not be made: {1}",
                                                  toneFolder->string(), ec.message()));
            co_return;
        }
        // Packaged files are plain files on a desktop: the read completes at once.
        const auto bytes = ReadWhole(*from);
        // Skipped without a log line, because the load below reports the file as not found. As no
        // empty copy is written, a later run tries again.
        if (!bytes || bytes->empty()) continue;
        // Has to be atomic: the existence test above takes any file as complete, so a half-written
        // copy would be kept for good.
        const auto written = engine::WriteFileAtomic(*to, *bytes);
        if (!written.ok) {
            // A full storage ends the copy; what was loaded before stays loaded.
            engine::Log::Error(engine::FormatText("Default sound {0} could not be copied: {1}", to->string(),
                                                  written.error));
            co_return;
        }
    }
    LoadDefaultSound(target.string(), tonekey);
}

// Builds a whole new table and swaps it in at once. A sound that is missing or fails to decode is
// absent afterwards, even if the previous table had it.
void FmodMusicManager::LoadDefaultSound(const std::string& baseDir, const std::string& tonekey) {
    if (Disposed()) return;
    // Decoded before the table changes, so that hits meanwhile still find the old sounds.
    SoundTable loaded;
    for (const auto& [key, file] : SoundFiles()) {
        const auto path = SoundPathUnder(baseDir, key, file, tonekey);
        // No log line here.
        if (!path) continue;
        std::error_code ec;
        if (!fs::exists(*path, ec)) {
            engine::Log::Error(engine::FormatText("Default sound not found: {0}", path->string()));
            continue;
        }
        if (auto sound = LoadSample(*path, engine::SoundMode::Sample)) loaded.emplace(key, std::move(sound));
    }
    {
        std::lock_guard lock(m_Lock);
        // The front may have shut down during decoding. Its table has been emptied by then, so
        // sounds swapped in now would not be released by Shutdown.
        if (m_Disposed) {
            ReleaseAll(loaded);
            return;
        }
        loaded.swap(defaultSound);
    }
    ReleaseAll(loaded);  // the previous sounds
}

// Touches no guarded member, so it runs without m_Lock and hits are not held up while a file is
// decoded.
engine::SoundPtr FmodMusicManager::LoadSample(const fs::path& path, unsigned mode) {
    auto made = fmodSystem->CreateSound(path, mode);
    if (made.result != engine::AudioResult::OK) {
        engine::Log::Error(engine::FormatText("Sound file could not be loaded: {0} ({1})", path.string(),
                                              engine::ResultName(made.result)));
        return nullptr;
    }
    return made.sound;
}

// The sound goes into none of the front's tables, so Shutdown does not release it one by one as it
// does the default and song sounds.
engine::SoundPtr FmodMusicManager::CreateSound(const std::string& soundPath, unsigned mode) {
    return LoadSample(soundPath, mode);
}

void FmodMusicManager::PlayPreviewSound(const std::string& realPath) {
    if (m_Preview && !Disposed()) m_Preview->PlayPreviewSound(realPath);
}

void FmodMusicManager::StopPreviewSound() {
    if (m_Preview) m_Preview->StopPreviewSound();
}

void FmodMusicManager::InitMusic() {
    std::lock_guard lock(m_Lock);
    // The music group is null until a song's music first starts, hence the test on each.
    for (const auto& group : {musicGroup, noteGroup, effectGroup, clickGroup}) {
        if (group) group->SetPaused(false);
    }
}

// Null before the first music start, after StopAllMusic and after shutdown, so callers have to
// test it.
engine::ChannelGroupPtr FmodMusicManager::MusicGroup() const {
    std::lock_guard lock(m_Lock);
    return musicGroup;
}

engine::ChannelGroupPtr FmodMusicManager::NoteGroup() const {
    std::lock_guard lock(m_Lock);
    return noteGroup;
}

engine::ChannelGroupPtr FmodMusicManager::EffectGroup() const {
    std::lock_guard lock(m_Lock);
    return effectGroup;
}

engine::ChannelGroupPtr FmodMusicManager::ClickGroup() const {
    std::lock_guard lock(m_Lock);
    return clickGroup;
}

engine::ChannelGroupPtr FmodMusicManager::PreviewGroup() const {
    std::lock_guard lock(m_Lock);
    return previewGroup;
}

engine::SoundPtr FmodMusicManager::DefaultSound(std::string_view key) const {
    std::lock_guard lock(m_Lock);
    // The table compares with std::less<>, so the string_view is looked up without building a
    // std::string.
    const auto it = defaultSound.find(key);
    return it == defaultSound.end() ? nullptr : it->second;
}

size_t FmodMusicManager::DefaultSoundCount() const {
    std::lock_guard lock(m_Lock);
    return defaultSound.size();
}

// The number is the one the chart gives the sound. Null also covers a sound that LoadSound skipped
// or could not load.
engine::SoundPtr FmodMusicManager::SongSound(int number) const {
    std::lock_guard lock(m_Lock);
    const auto it = dtxWavSound.find(number);
    return it == dtxWavSound.end() ? nullptr : it->second;
}

size_t FmodMusicManager::SongSoundCount() const {
    std::lock_guard lock(m_Lock);
    return dtxWavSound.size();
}

engine::SoundPtr FmodMusicManager::PianoKey(int note) const {
    std::lock_guard lock(m_Lock);
    const auto it = m_PianoKey.find(note);
    return it == m_PianoKey.end() ? nullptr : it->second;
}

// A copy taken under the lock: changing the list does not change the front's own, and it may be
// out of date as soon as it is returned.
std::vector<FmodMusicManager::FadeOutState> FmodMusicManager::Voices() const {
    std::lock_guard lock(m_Lock);
    return fadeOutState;
}

// The tone last asked for by name, which may still be loading or may have failed to load.
std::string FmodMusicManager::CurrentToneQuality() const {
    std::lock_guard lock(m_Lock);
    return currentToneQuality;
}

// The speed after SetPitch has clamped it: asking for 3 reads back as 2.
float FmodMusicManager::MusicSpeed() const {
    std::lock_guard lock(m_Lock);
    return musicSpeed;
}

// The volume as applied, not as asked for: SetBgmVolume halves its input, so 0.8 reads back as
// about 0.4, while the value before any call is 1.
float FmodMusicManager::BgmVolume() const {
    std::lock_guard lock(m_Lock);
    return bgmVolume;
}

// Takes m_Lock, so code already holding it must read m_Disposed directly. The answer can change
// right after the return, which is why the loaders test again under the lock before they store
// anything.
bool FmodMusicManager::Disposed() const {
    std::lock_guard lock(m_Lock);
    return m_Disposed;
}
