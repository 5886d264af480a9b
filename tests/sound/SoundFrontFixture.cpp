// The sound front's test program and its sound files.
#include "SoundFrontFixture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "core/AppConst.h"
#include "core/LocalConfig.h"

namespace fronttest {

void WriteWav(const std::filesystem::path& path, int frames, const std::function<float(int)>& value,
              int rate) {
    std::filesystem::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path.string());
    std::vector<short> data(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double v = std::clamp(static_cast<double>(value(i)), -1.0, 32767.0 / 32768.0);
        data[static_cast<size_t>(i)] = static_cast<short>(std::lround(v * 32768.0));
    }
    sf_writef_short(file, data.data(), frames);
    sf_close(file);
}

void WriteLevel(const std::filesystem::path& path, double ms, float level) {
    WriteWav(path, static_cast<int>(ms * kRate / 1000.0), [level](int) { return level; });
}

void WriteRamp(const std::filesystem::path& path, double seconds) {
    WriteWav(path, static_cast<int>(seconds * kRate),
             [](int i) { return static_cast<float>(i % 32768) / 32768.0f; });
}

void WriteSine(const std::filesystem::path& path, double hz, double seconds) {
    WriteWav(path, static_cast<int>(seconds * kRate),
             [hz](int i) { return 0.5f * static_cast<float>(std::sin(2.0 * M_PI * hz * i / kRate)); });
}

int RampFrame(float sample) { return static_cast<int>(std::lround(sample * 32768.0)); }

double Rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

double LeftHz(const std::vector<float>& stereo) {
    int first = -1;
    int last = -1;
    int crossings = 0;
    for (size_t i = 2; i < stereo.size(); i += 2) {
        if (stereo[i - 2] < 0 && stereo[i] >= 0) {
            const int frame = static_cast<int>(i / 2);
            if (first < 0) {
                first = frame;
            } else {
                ++crossings;
            }
            last = frame;
        }
    }
    if (crossings == 0) return 0;
    return crossings * static_cast<double>(kRate) / (last - first);
}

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
        if (EffectLevel(k) > 0) {
            WriteLevel(root / std::string(file), kEffectMs, EffectLevel(k));
        } else {
            WriteLevel(root / "Drum1" / std::string(file), kDrum1Ms, kDrumLevel);
            WriteLevel(root / "Drum2" / std::string(file), kDrum2Ms, kDrumLevel);
        }
    }
}

void WritePianoKeys(const std::filesystem::path& dataFolder, const std::vector<int>& missing) {
    for (int i = 0; i < 88; ++i) {
        if (std::find(missing.begin(), missing.end(), i) != missing.end()) continue;
        WriteLevel(dataFolder / "Data" / (std::to_string(i) + ".dat"), 1000, 0.125f);
    }
}

namespace {

testsupport::TestAppOptions OptionsFor(const std::filesystem::path& dataFolder) {
    testsupport::TestAppOptions options;
    options.dataFolder = dataFolder;
    return options;
}

}  // namespace

FrontApp::FrontApp(bool packaged) : app(OptionsFor(data.Path())) {
    LocalConfig::RestoreDefaults();
    LocalConfig::Init();
    if (packaged) WritePackagedDefaultSounds(data.Path());
}

FrontApp::~FrontApp() {
    Stop();
    LocalConfig::RestoreDefaults();
}

FmodMusicManager& FrontApp::Start() {
    Stop();
    m_Object = &app.Runtime().CreateObject("Splash");
    m_Object->DontDestroyOnLoad();
    FmodMusicManager::Options options;
    options.output.mode = engine::OutputConfig::Mode::Offline;
    options.output.sampleRate = kRate;
    options.output.blockFrames = kBlock;
    m_Front = &m_Object->AddComponent<FmodMusicManager>(std::move(options));
    return *m_Front;
}

void FrontApp::Stop() {
    if (!m_Object) return;
    app.Runtime().Destroy(*m_Object);
    m_Object = nullptr;
    m_Front = nullptr;
}

std::vector<float> FrontApp::Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int done = 0; done < frames; done += kBlock) {
        m_Front->System().Render(out.data() + static_cast<size_t>(done) * 2, std::min(kBlock, frames - done));
    }
    return out;
}

bool FrontApp::Logged(engine::LogType type, std::string_view part) {
    const auto lines = app.LogCapture().Lines();
    return std::any_of(lines.begin(), lines.end(), [&](const engine::CapturingLogSink::Line& line) {
        return line.type == type && line.text.find(part) != std::string::npos;
    });
}

std::filesystem::path FrontApp::Working() const { return AppConst::defaultSoundPath(); }

}  // namespace fronttest
