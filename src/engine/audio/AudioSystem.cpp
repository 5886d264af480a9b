// The sound system: set-up, making sounds, playing them.
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/audio/Mixer.h"
#include "engine/audio/MixerState.h"
#include "engine/audio/Resampler.h"

namespace engine {
namespace {

// Sets up sound output and makes the sounds, effects and groups that share one mixer. Init opens
// an output whose callback pulls blocks from the mixer, and has to succeed before any sound can be
// created. A sample is decoded whole and converted to the device rate up front; a stream gets a
// feeder, which m_Decoding fills ahead on a thread, or within Render when the output is offline.
// PlaySound hands a sound's data to the mixer and wraps the slot it gets in a Channel.
constexpr int kMaxChannels = 256;
constexpr int kMaxUserChannels = 8;

}  // namespace

// m_Master is built from m_Mixer, so m_Mixer must be declared before it in the class.
AudioSystem::AudioSystem()
    : m_Mixer(std::make_shared<Mixer>()),
      m_Master(std::make_shared<ChannelGroup>(m_Mixer->Master(), m_Mixer)) {}

// Runs Release even after an explicit one, so the calls in it must bear repeating.
AudioSystem::~AudioSystem() { Release(); }

AudioResult AudioSystem::Init(int maxChannels, const OutputConfig& config,
                              std::unique_ptr<IAudioOutput> output) {
    // Release leaves m_Output set, so Init reports ERR_INITIALIZED after a release too.
    if (m_Output) return AudioResult::ERR_INITIALIZED;
    if (maxChannels < 1 || maxChannels > kMaxChannels || config.sampleRate < 8000 ||
        config.sampleRate > 192000 || config.blockFrames < 16 || config.blockFrames > 8192) {
        return AudioResult::ERR_INVALID_PARAM;
    }
    if (!output) {
        output = config.mode == OutputConfig::Mode::Offline ? MakeOfflineAudioOutput() : MakeSdlAudioOutput();
    }
    // The callback keeps this raw pointer, so the output has to be closed before the mixer goes
    // away.
    Mixer* mixer = m_Mixer.get();
    // The mixer stays silent until Init below gives it its channels.
    if (!output->Open(config.sampleRate, config.blockFrames,
                      [mixer](float* out, int frames) { mixer->Mix(out, frames); })) {
        return AudioResult::ERR_UNINITIALIZED;
    }
    const bool pulled = output->PullsByItself();
    // The mixer takes the rate and latency the output reports, not those asked for in config.
    const AudioResult result =
        m_Mixer->Init(maxChannels, output->SampleRate(), output->LatencyFrames(), pulled);
    if (result != AudioResult::OK) {
        output->Close();
        return result;
    }
    m_BlockFrames = output->BlockFrames();
    m_Offline = !pulled;
    m_OutputName = output->Name();
    // Stored only once everything has succeeded, so a failed Init can be tried again.
    m_Output = std::move(output);
    // A device pulls on its own: streams are decoded ahead on a thread. Offline, each render does it.
    if (pulled) m_Decoding.Start();
    // Started last, when the mixer has its channels and decoding is under way.
    m_Output->Start();
    return AudioResult::OK;
}

void AudioSystem::Release() {
    if (m_Output) m_Output->Close();  // no pull runs after this
    // Stopped between the output and the mixer, so that pulling and decoding have both ended
    // before the mixer shuts down.
    m_Decoding.Stop();
    m_Mixer->Shutdown();
}

bool AudioSystem::IsInitialised() const { return m_Mixer->Running(); }

int AudioSystem::SampleRate() const { return m_Mixer->DeviceRate(); }

std::string AudioSystem::OutputName() const { return m_OutputName; }

AudioSystem::SoundResult AudioSystem::CreateSound(const std::filesystem::path& path, unsigned mode) {
    if (!m_Mixer->Running()) return {AudioResult::ERR_UNINITIALIZED, nullptr};
    auto file = Decoder::ReadFile(path);
    if (file.result != AudioResult::OK) return {file.result, nullptr};
    return MakeSound(std::move(file.bytes), mode, path.filename().string());
}

AudioSystem::SoundResult AudioSystem::CreateSoundFromMemory(std::vector<unsigned char> bytes, unsigned mode,
                                                            std::string name) {
    if (!m_Mixer->Running()) return {AudioResult::ERR_UNINITIALIZED, nullptr};
    return MakeSound(std::make_shared<const std::vector<unsigned char>>(std::move(bytes)), mode,
                     std::move(name));
}

AudioSystem::SoundResult AudioSystem::MakeSound(std::shared_ptr<const std::vector<unsigned char>> bytes,
                                                unsigned mode, std::string name) {
    const bool stream = (mode & SoundMode::Stream) != 0;
    // The two modes exclude each other; with neither flag the sound is decoded whole.
    if (stream && (mode & SoundMode::Sample) != 0) return {AudioResult::ERR_INVALID_PARAM, nullptr};
    try {
        // Open still needs the name, so it is moved into the data only afterwards.
        auto opened = Decoder::Open(std::move(bytes), stream, name);
        if (opened.result != AudioResult::OK) return {opened.result, nullptr};
        auto data = std::make_shared<SoundData>();
        data->mode = mode;
        data->name = std::move(name);
        if (stream) {
            data->kind = SoundData::Kind::Stream;
            data->channels = 2;  // the feeder hands out stereo
            data->sampleRate = opened.decoder->SampleRate();
            // A negative count from the decoder becomes 0, and the length test below then refuses
            // the stream.
            data->frames = std::max<std::int64_t>(opened.decoder->Frames(), 0);
            data->feeder = std::make_shared<StreamFeeder>(std::move(opened.decoder), data->Loops());
        } else {
            // Decoded until the decoder gives no more, and converted once to the output's rate.
            data->channels = opened.decoder->Channels();
            auto pcm = opened.decoder->ReadAll();
            const int deviceRate = m_Mixer->DeviceRate();
            data->kind = SoundData::Kind::Sample;
            data->pcm = Resampler::Convert(pcm, data->channels, opened.decoder->SampleRate(), deviceRate);
            data->sampleRate = deviceRate;
            // The samples are interleaved: 88200 values in 2 channels are 44100 frames.
            data->frames = static_cast<std::int64_t>(data->pcm.size()) / data->channels;
            // The largest absolute sample value, 0 for pure silence.
            float peak = 0.0f;
            for (float v : data->pcm) peak = std::max(peak, std::abs(v));
            data->peak = peak;
        }
        if (data->frames <= 0) return {AudioResult::ERR_FILE_BAD, nullptr};
        // Registered only after the length test, so a refused stream never reaches the decoding
        // list.
        if (data->feeder) m_Decoding.Add(data->feeder);
        return {AudioResult::OK, std::make_shared<Sound>(std::move(data), m_Mixer)};
    } catch (const std::bad_alloc&) {
        return {AudioResult::ERR_MEMORY, nullptr};
    }
}

AudioSystem::SoundResult AudioSystem::CreateUserSound(int channels, int sampleRate, UserRenderFn render) {
    if (!m_Mixer->Running()) return {AudioResult::ERR_UNINITIALIZED, nullptr};
    if (channels < 1 || channels > kMaxUserChannels || sampleRate < 1000 || sampleRate > 768000 || !render) {
        return {AudioResult::ERR_INVALID_PARAM, nullptr};
    }
    auto data = std::make_shared<SoundData>();
    data->kind = SoundData::Kind::User;
    data->mode = SoundMode::Stream;
    data->name = "user";
    data->channels = channels;
    data->sampleRate = sampleRate;
    // A user sound has no known length; file sounds that get through MakeSound have a positive
    // count.
    data->frames = -1;
    data->render = std::move(render);
    return {AudioResult::OK, std::make_shared<Sound>(std::move(data), m_Mixer)};
}

DspPtr AudioSystem::CreateDSP(DspType type) {
    auto state = std::make_shared<DspState>();
    state->type = type;
    return std::make_shared<Dsp>(std::move(state), m_Mixer);
}

ChannelGroupPtr AudioSystem::CreateChannelGroup(const std::string& name) {
    auto state = std::make_shared<GroupState>();
    state->name = name;
    return std::make_shared<ChannelGroup>(std::move(state), m_Mixer);
}

// Drops the result code: a failure comes back as a default Channel, and the other overload tells
// the reason.
Channel AudioSystem::PlaySound(const SoundPtr& sound, const ChannelGroupPtr& group, bool paused) {
    PlayOptions options;
    options.paused = paused;
    return PlaySound(sound, group, options).channel;
}

AudioSystem::PlayResult AudioSystem::PlaySound(const SoundPtr& sound, const ChannelGroupPtr& group,
                                               const PlayOptions& options) {
    if (!sound) return {AudioResult::ERR_INVALID_HANDLE, {}};
    auto started = m_Mixer->Play(sound->Data(), group ? group->State() : nullptr, options);
    if (started.result != AudioResult::OK) return {started.result, {}};
    // Only streams have a feeder; samples and user sounds leave nothing to decode.
    if (sound->Data()->feeder) m_Decoding.Wake();
    return {AudioResult::OK, Channel(m_Mixer, started.handle.slot, started.handle.generation)};
}

int AudioSystem::GetChannelsPlaying() const { return m_Mixer->ChannelsPlaying(); }

std::int64_t AudioSystem::HeardSample() const { return m_Mixer->HeardSample(); }

void AudioSystem::Update() { m_Mixer->CollectRetired(); }

bool AudioSystem::Render(float* out, int frames) {
    // With an output that pulls by itself the callback already drives Mix, so rendering by hand is
    // refused.
    if (!m_Offline || frames <= 0 || !out) return false;
    for (int done = 0; done < frames;) {
        // Longer requests are split: two and a half chunks take three rounds, the last one half
        // full.
        const int n = std::min(frames - done, Voice::kMaxChunk);
        // The voices say what they will read, the streams are decoded that far, then the block mixes:
        // offline output never waits for a decoder and never misses one.
        m_Mixer->Prepare(n);
        m_Decoding.ServiceAll();
        // Output is interleaved stereo, so 512 finished frames put the next block 1024 floats in.
        // The cast widens before doubling, which could overflow an int.
        m_Mixer->Mix(out + static_cast<std::ptrdiff_t>(done) * 2, n);
        done += n;
    }
    return true;
}

}  // namespace engine
