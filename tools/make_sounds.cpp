// Makes the program's default sounds at build time: the two drum tone sets and the 88 piano keys
// rendered from a General MIDI SoundFont with FluidSynth, the interface sounds synthesised here.
#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Samples = std::vector<float>;

constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

constexpr int kDrumChannel = 9;  // MIDI channel 10: the General MIDI percussion kit
constexpr int kPianoChannel = 0;
constexpr int kFirstPianoNote = 21;  // A0; file i holds note i + 21
constexpr int kPianoKeys = 88;
constexpr int kInterfaceRate = 44100;

// One drum pad sound: its file, the General MIDI percussion note, and how long it may ring.
struct DrumSound {
    const char* file;
    int note;
    double seconds;
};

// The pads' sounds as the settings' default table names them; every set holds all of them.
constexpr DrumSound kDrums[] = {
    {"Bass Drum.ogg", 36, 0.8},    // Bass Drum 1
    {"Crash1.ogg", 49, 2.5},       // Crash Cymbal 1
    {"Tom3.ogg", 43, 1.2},         // High Floor Tom
    {"Tom1.ogg", 48, 1.0},         // Hi-Mid Tom
    {"Hihat Close.ogg", 42, 0.5},  // Closed Hi-Hat
    {"Hihat Open.ogg", 46, 1.5},   // Open Hi-Hat
    {"Hihat Pedal.ogg", 44, 0.5},  // Pedal Hi-Hat
    {"Crash2.ogg", 57, 2.5},       // Crash Cymbal 2
    {"Tom2.ogg", 45, 1.1},         // Low Tom
    {"Ride.ogg", 51, 2.0},         // Ride Cymbal 1
    {"Snare.ogg", 38, 0.8},        // Acoustic Snare
    {"Snare Stick.ogg", 37, 0.4},  // Side Stick
};

// Tone-quality folders and their sample rates: the second set is the lower quality.
struct DrumSet {
    const char* folder;
    int rate;
};
constexpr DrumSet kDrumSets[] = {{"Drum1", 22050}, {"Drum2", 11025}};

constexpr int kPianoRate = 22050;
constexpr double kPianoHoldSeconds = 2.2;
constexpr double kPianoSeconds = 2.8;

double Peak(const Samples& s) {
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    return peak;
}

void Scale(Samples& s, double gain) {
    for (float& v : s) v = static_cast<float>(v * gain);
}

// Cuts what lies below -60 dB of the peak at both ends, with a short fade so the cut never clicks;
// a sound still ringing at the end of its render fades out over its last `ringFadeSeconds`.
void Trim(Samples& s, int rate, double ringFadeSeconds) {
    const double floor = Peak(s) * 1e-3;
    if (floor <= 0) {
        s.clear();
        return;
    }
    size_t first = 0;
    while (first < s.size() && std::fabs(s[first]) < floor * 0.1) ++first;
    size_t last = s.size();
    while (last > first && std::fabs(s[last - 1]) < floor) --last;
    auto fade = static_cast<size_t>(0.01 * rate);
    if (last + fade > s.size()) {
        fade = static_cast<size_t>(ringFadeSeconds * rate);
        last = s.size();
    } else {
        last += fade;
    }
    s = Samples(s.begin() + static_cast<std::ptrdiff_t>(first),
                s.begin() + static_cast<std::ptrdiff_t>(last));
    const size_t n = std::min(fade, s.size());
    for (size_t i = 0; i < n; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

// Writes mono samples in `format`, through a temporary file so that a broken run leaves no
// half-written sound behind.
bool WriteSound(const fs::path& path, int format, int rate, const Samples& samples, double quality) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    const fs::path part = path.string() + ".part";
    SNDFILE* file = sf_open(part.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::cerr << "make_sounds: cannot write " << path << ": " << sf_strerror(nullptr) << "\n";
        return false;
    }
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) {
        sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    }
    const auto frames = static_cast<sf_count_t>(samples.size());
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    const bool closed = sf_close(file) == 0;
    std::error_code ec;
    if (written && closed) fs::rename(part, path, ec);
    if (!written || !closed || ec) {
        std::cerr << "make_sounds: writing " << path << " failed\n";
        fs::remove(part, ec);
        return false;
    }
    return true;
}

// A FluidSynth synthesizer at one sample rate with the SoundFont loaded, dry (no reverb, no chorus)
// so that a sample holds only the instrument.
class Renderer {
public:
    Renderer(const fs::path& soundFont, int rate) : m_Rate(rate) {
        m_Settings = new_fluid_settings();
        fluid_settings_setnum(m_Settings, "synth.sample-rate", rate);
        fluid_settings_setnum(m_Settings, "synth.gain", 1.0);
        fluid_settings_setint(m_Settings, "synth.reverb.active", 0);
        fluid_settings_setint(m_Settings, "synth.chorus.active", 0);
        fluid_settings_setint(m_Settings, "synth.cpu-cores", 1);
        m_Synth = new_fluid_synth(m_Settings);
        if (m_Synth && fluid_synth_sfload(m_Synth, soundFont.c_str(), 1) != FLUID_FAILED) m_Ready = true;
    }
    ~Renderer() {
        if (m_Synth) delete_fluid_synth(m_Synth);
        if (m_Settings) delete_fluid_settings(m_Settings);
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool Ready() const { return m_Ready; }

    // One note held for `holdSeconds`, rendered for `seconds` in all, folded to mono.
    Samples Note(int channel, int program, int note, int velocity, double holdSeconds, double seconds) {
        fluid_synth_all_sounds_off(m_Synth, -1);
        if (channel != kDrumChannel) fluid_synth_program_change(m_Synth, channel, program);
        const int total = static_cast<int>(seconds * m_Rate);
        const int hold = std::min(total, static_cast<int>(holdSeconds * m_Rate));
        Samples mono;
        mono.reserve(static_cast<size_t>(total));
        fluid_synth_noteon(m_Synth, channel, note, velocity);
        Render(hold, mono);
        fluid_synth_noteoff(m_Synth, channel, note);
        Render(total - hold, mono);
        return mono;
    }

private:
    void Render(int frames, Samples& mono) {
        constexpr int kBlock = 256;
        float left[kBlock];
        float right[kBlock];
        while (frames > 0) {
            const int n = std::min(frames, kBlock);
            fluid_synth_write_float(m_Synth, n, left, 0, 1, right, 0, 1);
            for (int i = 0; i < n; ++i) mono.push_back(0.5f * (left[i] + right[i]));
            frames -= n;
        }
    }

    int m_Rate;
    fluid_settings_t* m_Settings = nullptr;
    fluid_synth_t* m_Synth = nullptr;
    bool m_Ready = false;
};

// Scales a whole set by one gain so that its loudest sample peaks at `target`: the sounds keep
// their balance from the SoundFont.
void NormaliseSet(std::vector<Samples>& set, double target) {
    double peak = 0;
    for (const auto& s : set) peak = std::max(peak, Peak(s));
    if (peak <= 0) return;
    for (auto& s : set) Scale(s, target / peak);
}

bool MakeDrums(const fs::path& soundFont, const fs::path& defaultSound) {
    for (const auto& set : kDrumSets) {
        Renderer synth(soundFont, set.rate);
        if (!synth.Ready()) {
            std::cerr << "make_sounds: cannot load the SoundFont " << soundFont << "\n";
            return false;
        }
        std::vector<Samples> sounds;
        for (const auto& drum : kDrums) {
            sounds.push_back(synth.Note(kDrumChannel, 0, drum.note, 110, drum.seconds * 0.5, drum.seconds));
            Trim(sounds.back(), set.rate, drum.seconds * 0.3);
        }
        NormaliseSet(sounds, 0.9);
        const fs::path folder = defaultSound / set.folder;
        fs::create_directories(folder);
        for (size_t i = 0; i < sounds.size(); ++i) {
            if (sounds[i].empty()) {
                std::cerr << "make_sounds: drum note " << kDrums[i].note << " rendered silence\n";
                return false;
            }
            if (!WriteSound(folder / kDrums[i].file, kOgg, set.rate, sounds[i], 0.4)) return false;
        }
    }
    return true;
}

bool MakePiano(const fs::path& soundFont, const fs::path& pianoFolder) {
    Renderer synth(soundFont, kPianoRate);
    if (!synth.Ready()) {
        std::cerr << "make_sounds: cannot load the SoundFont " << soundFont << "\n";
        return false;
    }
    std::vector<Samples> keys;
    for (int i = 0; i < kPianoKeys; ++i) {
        keys.push_back(
            synth.Note(kPianoChannel, 0, kFirstPianoNote + i, 100, kPianoHoldSeconds, kPianoSeconds));
        Trim(keys.back(), kPianoRate, 0.3);
    }
    // Chords add up: leave headroom.
    NormaliseSet(keys, 0.6);
    fs::create_directories(pianoFolder);
    for (int i = 0; i < kPianoKeys; ++i) {
        if (keys[static_cast<size_t>(i)].empty()) {
            std::cerr << "make_sounds: piano note " << kFirstPianoNote + i << " rendered silence\n";
            return false;
        }
        // Any format the sound layer opens serves under this name; it reads the content, not the name.
        const fs::path file = pianoFolder / (std::to_string(i) + ".dat");
        if (!WriteSound(file, kOgg, kPianoRate, keys[static_cast<size_t>(i)], 0.3)) return false;
    }
    return true;
}

// A partial of an interface tone: frequency (gliding linearly to `toHz` when set), level, start
// time and exponential decay.
struct Partial {
    double hz;
    double level;
    double start;
    double decay;
    double toHz = 0;
};

Samples Tone(double seconds, std::initializer_list<Partial> partials, double noise = 0) {
    const int frames = static_cast<int>(seconds * kInterfaceRate);
    Samples s(static_cast<size_t>(frames), 0.0f);
    constexpr double kAttack = 0.002;
    for (const auto& p : partials) {
        double phase = 0;
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kInterfaceRate - p.start;
            if (t < 0) continue;
            const double glide = p.toHz > 0 ? p.hz + (p.toHz - p.hz) * std::min(1.0, t / seconds) : p.hz;
            phase += 2 * std::numbers::pi * glide / kInterfaceRate;
            const double envelope = std::min(1.0, t / kAttack) * std::exp(-t / p.decay);
            s[static_cast<size_t>(i)] += static_cast<float>(p.level * envelope * std::sin(phase));
        }
    }
    if (noise > 0) {
        std::uint32_t seed = 12345;  // fixed, so every build makes the same file
        for (int i = 0; i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double white = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2 - 1;
            const double t = static_cast<double>(i) / kInterfaceRate;
            s[static_cast<size_t>(i)] += static_cast<float>(noise * white * std::exp(-t / 0.0015));
        }
    }
    return s;
}

struct InterfaceSound {
    const char* file;
    int format;
    std::function<Samples()> make;
};

bool MakeInterface(const fs::path& defaultSound) {
    const InterfaceSound sounds[] = {
        // A short dry tick for a button.
        {"Click.wav", kWav,
         [] {
             return Tone(0.03, {{3200, 0.5, 0, 0.004}}, 0.4);
         }},
        // Metronome: the bar start is higher and brighter than the other beats.
        {"Click1.ogg", kOgg,
         [] {
             return Tone(0.09, {{1760, 0.8, 0, 0.015}, {3520, 0.25, 0, 0.008}});
         }},
        {"Click2.ogg", kOgg,
         [] {
             return Tone(0.08, {{1320, 0.6, 0, 0.012}, {2640, 0.15, 0, 0.006}});
         }},
        {"Cancel.ogg", kOgg,
         [] {
             return Tone(0.22, {{784, 0.5, 0, 0.03}, {523, 0.55, 0.07, 0.05}});
         }},
        {"Change.ogg", kOgg,
         [] {
             return Tone(0.35, {{1047, 0.35, 0, 0.06},
                                {1319, 0.35, 0.06, 0.06},
                                {1568, 0.4, 0.12, 0.09},
                                {3136, 0.08, 0.12, 0.04}});
         }},
        {"Select.mp3", kMp3,
         [] {
             return Tone(0.14, {{660, 0.6, 0, 0.04, 990}});
         }},
        {"Msg.mp3", kMp3,
         [] {
             return Tone(0.45, {{880, 0.45, 0, 0.08}, {1760, 0.1, 0, 0.04}, {1319, 0.45, 0.12, 0.12}});
         }},
    };
    fs::create_directories(defaultSound);
    for (const auto& sound : sounds) {
        Samples s = sound.make();
        Trim(s, kInterfaceRate, 0.01);
        if (!WriteSound(defaultSound / sound.file, sound.format, kInterfaceRate, s, 0.5)) return false;
    }
    return true;
}

void Usage() {
    std::cerr << "usage: chipfall-make-sounds --soundfont FILE.sf2 --out DATA_FOLDER\n"
                 "  writes DATA_FOLDER/DefaultSound (interface sounds, Drum1, Drum2) and DATA_FOLDER/Data\n"
                 "  (piano keys 0.dat .. 87.dat)\n";
}

}  // namespace

int main(int argc, char** argv) {
    fs::path soundFont;
    fs::path out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--soundfont") {
            soundFont = argv[i + 1];
        } else if (flag == "--out") {
            out = argv[i + 1];
        } else {
            Usage();
            return 2;
        }
    }
    if (soundFont.empty() || out.empty() || argc % 2 == 0) {
        Usage();
        return 2;
    }
    if (!fs::is_regular_file(soundFont)) {
        std::cerr << "make_sounds: no SoundFont at " << soundFont << " (Debian package timgm6mb-soundfont)\n";
        return 1;
    }
    // FluidSynth's chatter is of no use in a build log; its errors still show.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    try {
        const fs::path defaultSound = out / "DefaultSound";
        if (!MakeInterface(defaultSound) || !MakeDrums(soundFont, defaultSound) ||
            !MakePiano(soundFont, out / "Data")) {
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "make_sounds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
