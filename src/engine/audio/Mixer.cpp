// Playing, stealing and mixing the channel slots.
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace engine {
namespace {

constexpr double kMinRatio = 1.0 / 64;
constexpr double kMaxRatio = 32.0;

bool ValidVolume(float v) { return std::isfinite(v) && v >= 0.0f; }

}  // namespace

Mixer::Mixer() : m_Master(std::make_shared<GroupState>()) {
    m_Master->name = "master";
    m_Master->master = true;
}

Mixer::~Mixer() = default;

AudioResult Mixer::Init(int channels, int deviceRate) {
    std::lock_guard lock(m_Mutex);
    if (!m_Voices.empty()) return AudioResult::ERR_INITIALIZED;
    m_Voices.reserve(static_cast<size_t>(channels));
    for (int i = 0; i < channels; ++i) m_Voices.push_back(std::make_unique<Voice>(deviceRate));
    m_Retired.reserve(static_cast<size_t>(channels) * 4 + 16);
    m_Bus.assign(static_cast<size_t>(Voice::kMaxChunk) * 2, 0.0f);
    m_VoiceOut.assign(static_cast<size_t>(Voice::kMaxChunk) * 2, 0.0f);
    m_DeviceRate = deviceRate;
    m_Running = true;
    return AudioResult::OK;
}

void Mixer::Shutdown() {
    {
        std::lock_guard lock(m_Mutex);
        m_Running = false;
        for (auto& voice : m_Voices) {
            if (voice->active) voice->Clear(m_Retired);
        }
    }
    CollectRetired();
}

void Mixer::Mix(float* out, int frames) {
    std::lock_guard lock(m_Mutex);
    if (!m_Running) {
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
        return;
    }
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, Voice::kMaxChunk);
        MixChunk(out + static_cast<std::ptrdiff_t>(done) * 2, n);
        done += n;
    }
}

void Mixer::MixChunk(float* out, int frames) {
    const auto samples = static_cast<std::ptrdiff_t>(frames) * 2;
    std::fill(m_Bus.begin(), m_Bus.begin() + samples, 0.0f);
    const GroupState& master = *m_Master;
    const double deviceRate = m_DeviceRate.load(std::memory_order_relaxed);
    for (auto& slot : m_Voices) {
        Voice& voice = *slot;
        if (!voice.active) continue;
        const GroupState& group = *voice.group;
        const bool inMaster = &group == &master;
        if (voice.paused || group.paused || master.paused) continue;  // paused: neither heard nor moving
        float gain = voice.volume * group.volume * (inMaster ? 1.0f : master.volume);
        if (group.mute || master.mute) gain = 0.0f;  // muted: moving, not heard
        const double pitch = static_cast<double>(group.pitch) * (inMaster ? 1.0 : master.pitch);
        const double ratio = std::clamp(pitch * voice.sound->sampleRate / deviceRate, kMinRatio, kMaxRatio);
        double dspPitch = 1.0;
        for (const auto& dsp : group.dsps) dspPitch *= dsp->pitch;
        if (!inMaster) {
            for (const auto& dsp : master.dsps) dspPitch *= dsp->pitch;
        }
        const bool alive = voice.Render(m_VoiceOut.data(), frames, ratio, dspPitch);
        // A changed gain glides over the block instead of stepping, so volume fades do not click.
        const float from = voice.gainStarted ? voice.lastGain : gain;
        const float step = (gain - from) / static_cast<float>(frames);
        for (int i = 0; i < frames; ++i) {
            const float g = from == gain ? gain : from + step * static_cast<float>(i + 1);
            m_Bus[2 * i] += m_VoiceOut[2 * i] * g;
            m_Bus[2 * i + 1] += m_VoiceOut[2 * i + 1] * g;
        }
        voice.lastGain = gain;
        voice.gainStarted = true;
        if (!alive) voice.Clear(m_Retired);
    }
    for (std::ptrdiff_t i = 0; i < samples; ++i) out[i] = std::clamp(m_Bus[i], -1.0f, 1.0f);
}

void Mixer::CollectRetired() {
    std::vector<std::shared_ptr<void>> trash;
    {
        std::lock_guard lock(m_Mutex);
        if (m_Retired.empty()) return;
        trash.assign(std::make_move_iterator(m_Retired.begin()), std::make_move_iterator(m_Retired.end()));
        m_Retired.clear();  // keeps its capacity for the audio thread
    }
}

Mixer::Started Mixer::Play(const std::shared_ptr<SoundData>& sound, std::shared_ptr<GroupState> group,
                           const PlayOptions& options) {
    if (!sound) return {AudioResult::ERR_INVALID_HANDLE, {}};
    if (options.priority < 0 || options.priority > 256 || !ValidVolume(options.volume) ||
        !std::isfinite(options.positionMs) || options.positionMs < 0 || options.loopCount < -2) {
        return {AudioResult::ERR_INVALID_PARAM, {}};
    }
    Started started;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Running) return {AudioResult::ERR_UNINITIALIZED, {}};
        if (sound->released || (group && group->released)) return {AudioResult::ERR_INVALID_HANDLE, {}};
        if (!group) group = m_Master;
        if (sound->kind == SoundData::Kind::User && options.positionMs > 0) {
            return {AudioResult::ERR_INVALID_PARAM, {}};
        }
        const auto frame =
            static_cast<std::int64_t>(std::floor(options.positionMs * sound->sampleRate / 1000.0 + 1e-7));
        if (sound->frames >= 0 && frame >= sound->frames) return {AudioResult::ERR_INVALID_POSITION, {}};
        // A stream has one reader: playing it again restarts it on a new channel.
        if (sound->kind != SoundData::Kind::Sample) {
            for (auto& voice : m_Voices) {
                if (voice->active && voice->sound == sound) voice->Clear(m_Retired);
            }
        }
        int slot = -1;
        for (size_t i = 0; i < m_Voices.size() && slot < 0; ++i) {
            if (!m_Voices[i]->active) slot = static_cast<int>(i);
        }
        if (slot < 0) {
            // All busy: take the least important voice that is not more important than this one,
            // the oldest among equals.
            for (size_t i = 0; i < m_Voices.size(); ++i) {
                const Voice& v = *m_Voices[i];
                if (v.priority < options.priority) continue;
                if (slot < 0) {
                    slot = static_cast<int>(i);
                    continue;
                }
                const Voice& best = *m_Voices[static_cast<size_t>(slot)];
                if (v.priority > best.priority || (v.priority == best.priority && v.serial < best.serial)) {
                    slot = static_cast<int>(i);
                }
            }
            if (slot < 0) return {AudioResult::ERR_CHANNEL_ALLOC, {}};
            m_Voices[static_cast<size_t>(slot)]->Clear(m_Retired);
        }
        Voice& voice = *m_Voices[static_cast<size_t>(slot)];
        voice.Start(sound, std::move(group), options, frame, ++m_Serial);
        started = {AudioResult::OK, {slot, voice.generation}};
    }
    CollectRetired();
    return started;
}

AudioResult Mixer::ReleaseSound(SoundData& sound) {
    {
        std::lock_guard lock(m_Mutex);
        if (sound.released) return AudioResult::ERR_INVALID_HANDLE;
        sound.released = true;
        for (auto& voice : m_Voices) {
            if (voice->active && voice->sound.get() == &sound) voice->Clear(m_Retired);
        }
    }
    CollectRetired();
    return AudioResult::OK;
}

int Mixer::ChannelsPlaying() const {
    std::lock_guard lock(m_Mutex);
    return static_cast<int>(
        std::count_if(m_Voices.begin(), m_Voices.end(), [](const auto& v) { return v->active; }));
}

Voice* Mixer::Find(Handle handle) const {
    if (handle.slot < 0 || handle.slot >= static_cast<int>(m_Voices.size())) return nullptr;
    Voice* voice = m_Voices[static_cast<size_t>(handle.slot)].get();
    return voice->active && voice->generation == handle.generation ? voice : nullptr;
}

bool Mixer::IsPlaying(Handle handle) const {
    std::lock_guard lock(m_Mutex);
    return Find(handle) != nullptr;
}

AudioResult Mixer::Stop(Handle handle) {
    {
        std::lock_guard lock(m_Mutex);
        Voice* voice = Find(handle);
        if (!voice) return AudioResult::ERR_INVALID_HANDLE;
        voice->Clear(m_Retired);
    }
    CollectRetired();
    return AudioResult::OK;
}

AudioResult Mixer::SetPositionMs(Handle handle, double ms) {
    if (!std::isfinite(ms) || ms < 0) return AudioResult::ERR_INVALID_PARAM;
    AudioResult result = AudioResult::OK;
    {
        std::lock_guard lock(m_Mutex);
        Voice* voice = Find(handle);
        if (!voice) return AudioResult::ERR_INVALID_HANDLE;
        const SoundData& sound = *voice->sound;
        if (sound.kind == SoundData::Kind::User) return AudioResult::ERR_INVALID_PARAM;
        const auto frame = static_cast<std::int64_t>(std::floor(ms * sound.sampleRate / 1000.0 + 1e-7));
        if (frame >= sound.frames) {
            voice->Clear(m_Retired);
            result = AudioResult::ERR_INVALID_POSITION;
        } else {
            voice->RequestSeek(frame);
        }
    }
    CollectRetired();
    return result;
}

double Mixer::PositionMs(Handle handle) const {
    std::lock_guard lock(m_Mutex);
    const Voice* voice = Find(handle);
    if (!voice) return 0.0;
    return voice->PositionFrames() * 1000.0 / voice->sound->sampleRate;
}

AudioResult Mixer::StopGroup(GroupState& group) {
    {
        std::lock_guard lock(m_Mutex);
        if (group.released) return AudioResult::ERR_INVALID_HANDLE;
        for (auto& voice : m_Voices) {
            if (voice->active && voice->group.get() == &group) voice->Clear(m_Retired);
        }
    }
    CollectRetired();
    return AudioResult::OK;
}

AudioResult Mixer::ReleaseGroup(GroupState& group) {
    std::lock_guard lock(m_Mutex);
    if (group.master) return AudioResult::ERR_INVALID_PARAM;
    if (group.released) return AudioResult::ERR_INVALID_HANDLE;
    group.released = true;
    group.dsps.clear();
    for (auto& voice : m_Voices) {
        if (voice->active && voice->group.get() == &group) voice->group = m_Master;
    }
    return AudioResult::OK;
}

int Mixer::CountChannels(const GroupState& group) const {
    std::lock_guard lock(m_Mutex);
    if (group.released) return 0;
    return static_cast<int>(std::count_if(m_Voices.begin(), m_Voices.end(), [&](const auto& v) {
        return v->active && v->group.get() == &group;
    }));
}

Mixer::Handle Mixer::ChannelAt(const GroupState& group, int index) const {
    std::lock_guard lock(m_Mutex);
    if (group.released || index < 0) return {};
    std::vector<const Voice*> inGroup;
    for (const auto& voice : m_Voices) {
        if (voice->active && voice->group.get() == &group) inGroup.push_back(voice.get());
    }
    if (index >= static_cast<int>(inGroup.size())) return {};
    std::sort(inGroup.begin(), inGroup.end(),
              [](const Voice* a, const Voice* b) { return a->serial < b->serial; });
    const Voice* voice = inGroup[static_cast<size_t>(index)];
    for (size_t i = 0; i < m_Voices.size(); ++i) {
        if (m_Voices[i].get() == voice) return {static_cast<int>(i), voice->generation};
    }
    return {};
}

}  // namespace engine
