// The sound front's test program and its sound files.
#include "SoundFrontFixture.h"

#include <algorithm>
#include <map>

#include "core/AppConst.h"
#include "core/LocalConfig.h"

namespace fronttest {

// Provides the sound files and the program the sound-front tests run on. FrontApp resets the
// settings and writes the packaged sounds; Start then puts the front on a new object with an
// offline output, and Stop destroys that object. EffectLevel also sorts the default sounds: a key
// it knows is an interface sound, and the 0 it returns for other keys makes the writer treat them
// as drums.
float EffectLevel(const std::string& key) {
    static const std::map<std::string, float> levels{
        {"Click", 0.125f},  {"Click1", 0.25f}, {"Click2", 0.375f}, {"Select", 0.5f},
        {"Cancel", 0.625f}, {"Change", 0.75f}, {"Msg", 0.875f}};
    const auto it = levels.find(key);
    return it == levels.end() ? 0.0f : it->second;
}

void WritePackagedDefaultSounds(const std::filesystem::path& dataFolder) {
    const auto root = dataFolder / "DefaultSound";
    for (const auto& [key, file] : LocalConfig::DefaultSoundTable()) {
        const std::string k(key);
        // An interface sound is written once at the top; a drum such as "Snare" gets level 0 here
        // and is written twice under the same file name, told apart by length.
        if (EffectLevel(k) > 0) {
            audiotest::WriteLevel(root / std::string(file), kEffectMs, EffectLevel(k));
        } else {
            audiotest::WriteLevel(root / "Drum1" / std::string(file), kDrum1Ms, kDrumLevel);
            audiotest::WriteLevel(root / "Drum2" / std::string(file), kDrum2Ms, kDrumLevel);
        }
    }
}

void WritePianoKeys(const std::filesystem::path& dataFolder, const std::vector<int>& missing) {
    for (int i = 0; i < 88; ++i) {
        if (std::find(missing.begin(), missing.end(), i) != missing.end()) continue;
        audiotest::WriteLevel(dataFolder / "Data" / (std::to_string(i) + ".dat"), 1000, 0.125f);
    }
}

namespace {

testsupport::TestAppOptions OptionsFor(const std::filesystem::path& dataFolder) {
    testsupport::TestAppOptions options;
    options.dataFolder = dataFolder;
    return options;
}

}  // namespace

// data is declared before app in the class, so the folder exists when its path is passed on here.
FrontApp::FrontApp(bool packaged) : app(OptionsFor(data.Path())) {
    LocalConfig::RestoreDefaults();
    LocalConfig::Init();
    if (packaged) WritePackagedDefaultSounds(data.Path());
}

FrontApp::~FrontApp() {
    // The front goes first, while the runtime that owns its object is still alive; the settings
    // are reset after it.
    Stop();
    LocalConfig::RestoreDefaults();
}

FmodMusicManager& FrontApp::Start() {
    // A second Start replaces the first front, so references to the earlier one end here.
    Stop();
    m_Object = &app.Runtime().CreateObject("Splash");
    m_Object->DontDestroyOnLoad();
    FmodMusicManager::Options options;
    options.output.mode = engine::OutputConfig::Mode::Offline;
    // RenderMs turns milliseconds into frames with kRate, so the output must run at that same
    // rate.
    options.output.sampleRate = audiotest::kRate;
    options.output.blockFrames = audiotest::kBlock;
    m_Front = &m_Object->AddComponent<FmodMusicManager>(std::move(options));
    return *m_Front;
}

void FrontApp::Stop() {
    if (!m_Object) return;
    app.Runtime().Destroy(*m_Object);
    // Clearing the pointer makes a repeated Stop return early, as when the destructor follows a
    // test's own Stop.
    m_Object = nullptr;
    m_Front = nullptr;
}

bool FrontApp::Logged(engine::LogType type, std::string_view part) {
    const auto lines = app.LogCapture().Lines();
    return std::any_of(lines.begin(), lines.end(), [&](const engine::CapturingLogSink::Line& line) {
        return line.type == type && line.text.find(part) != std::string::npos;
    });
}

std::filesystem::path FrontApp::Working() const { return AppConst::defaultSoundPath(); }

}  // namespace fronttest
