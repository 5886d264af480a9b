// Playing, stealing, fading out and mixing the channel slots.
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace engine {
namespace {

// Turns the playing voices into one stereo stream, with a single mutex between the control calls
// and the audio thread. Play finds or steals a slot and starts its voice; Mix renders the active
// voices chunk by chunk, scales and sums them into the bus and limits the result, while
// m_NextSample counts the output made so far. A voice that is cut off leaves its fade in m_Tail
// for the next chunk to add. What voices let go of gathers in m_Retired until CollectRetired drops
// it. Until Init has run, Mix gives silence and Play refuses.
constexpr double kMinAdvance = 1.0 / 64;

bool ValidVolume(float v) { return std::isfinite(v) && v >= 0.0f; }

}  // namespace

Mixer::Mixer() : m_Master(std::make_shared<GroupState>()) {
    m_Master->name = "master";
    m_Master->master = true;
}

Mixer::~Mixer() = default;

AudioResult Mixer::Init(int channels, int deviceRate, int latencyFrames, bool realTime) {
    // Made outside the lock: each resampler sets itself up for a while.
    auto pool = std::make_unique<ResamplerPool>(kResamplers);
    std::lock_guard lock(m_Mutex);
    // The slots double as the mark of an earlier Init. The unused pool was declared before the
    // lock, so it is destroyed after the mutex is free again.
    if (!m_Voices.empty()) return AudioResult::ERR_INITIALIZED;
    m_Pool = std::move(pool);
    m_Voices.reserve(static_cast<size_t>(channels));
    for (int i = 0; i < channels; ++i) m_Voices.push_back(std::make_unique<Voice>(deviceRate, *m_Pool));
    // Room set aside now, so that retiring references while mixing need not allocate: 32 channels
    // give 144 entries.
    m_Retired.reserve(static_cast<size_t>(channels) * 4 + 16);
    m_Bus.assign(static_cast<size_t>(Voice::kMaxChunk) * 2, 0.0f);
    m_VoiceOut.assign(static_cast<size_t>(Voice::kMaxChunk) * 2, 0.0f);
    m_Tail.assign(static_cast<size_t>(Voice::kMaxChunk) * 2, 0.0f);
    m_FadeFrames = std::clamp(static_cast<int>(std::lround(kFadeSeconds * deviceRate)), 1, Voice::kMaxChunk);
    m_Limiter = std::make_unique<Limiter>(deviceRate, 8192);
    m_Clock.Configure(deviceRate, latencyFrames, realTime);
    m_DeviceRate = deviceRate;
    // Set after the device rate, because Running() reads it without the lock: a caller that sees
    // true also finds the rate stored.
    m_Running = true;
    return AudioResult::OK;
}

void Mixer::Shutdown() {
    {
        std::lock_guard lock(m_Mutex);
        m_Running = false;
        for (auto& voice : m_Voices) {
            // Cleared without a fade, since Mix no longer plays the tail once m_Running is false.
            if (voice->active) voice->Clear(m_Retired);
        }
        m_TailFrames = 0;
    }
    CollectRetired();
}

Voice::Block Mixer::BlockOf(const GroupState& group, const SoundData& sound, bool voicePaused,
                            std::int64_t start, int frames) const {
    const GroupState& master = *m_Master;
    // A voice directly in the master group must not get the master's settings twice: with a master
    // pitch of 1.5 it plays at 1.5, not 2.25.
    const bool inMaster = &group == &master;
    Voice::Block block;
    block.start = start;
    block.frames = frames;
    block.paused = voicePaused || group.paused || master.paused;  // neither heard nor moving
    double dsp = 1.0;
    for (const auto& d : group.dsps) dsp *= d->pitch;
    if (!inMaster) {
        for (const auto& d : master.dsps) dsp *= d->pitch;
    }
    // Effects multiply, so two at 2.0 give 4.0, and a third would be held at 4.0 as well.
    block.dspPitch = std::clamp(dsp, 0.25, 4.0);
    const double pitch = static_cast<double>(group.pitch) * (inMaster ? 1.0 : master.pitch);
    // The resampler takes at most kMaxRatio input frames per output frame, stretched ones included.
    const double most = Resampler::kMaxRatio / std::max(1.0, block.dspPitch);
    // Source frames used per output frame. A 44100 Hz sound on a 48000 Hz device at pitch 1.5
    // advances by 1.5 * 44100 / 48000 = 1.378. The lower bound keeps a voice moving even at pitch
    // 0.
    block.advance = std::clamp(pitch * sound.sampleRate / m_DeviceRate.load(std::memory_order_relaxed),
                               kMinAdvance, most);
    return block;
}

Voice::Block Mixer::BlockFor(const Voice& voice, std::int64_t start, int frames) const {
    return BlockOf(*voice.group, *voice.sound, voice.paused, start, frames);
}

float Mixer::GainFor(const Voice& voice) const {
    const GroupState& group = *voice.group;
    const GroupState& master = *m_Master;
    const bool inMaster = &group == &master;
    if (group.mute || master.mute) return 0.0f;  // muted: moving, not heard
    return voice.volume * group.volume * (inMaster ? 1.0f : master.volume);
}

void Mixer::Prepare(int frames) {
    std::lock_guard lock(m_Mutex);
    if (!m_Running) return;
    frames = std::min(frames, Voice::kMaxChunk);
    for (auto& voice : m_Voices) {
        // The block starts at m_NextSample, which this call leaves alone, so it describes the
        // samples that the following Mix begins with.
        if (voice->active) voice->Prepare(BlockFor(*voice, m_NextSample, frames));
    }
}

void Mixer::Mix(float* out, int frames) {
    std::lock_guard lock(m_Mutex);
    if (!m_Running) {
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
        return;
    }
    // Stamped before mixing, while m_NextSample is still the first sample of this pull; MixChunk
    // moves it on.
    m_Clock.OnPull(m_NextSample, OutputClock::SteadyNow());
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, Voice::kMaxChunk);
        MixChunk(out + static_cast<std::ptrdiff_t>(done) * 2, n);
        done += n;
    }
    for (int done = 0; done < frames;) {
        // The same 8192 that Init gave the limiter. Process handles no more frames than that in
        // one call, so a longer slice would leave its end unlimited.
        const int n = std::min(frames - done, 8192);
        m_Limiter->Process(out + static_cast<std::ptrdiff_t>(done) * 2, n);
        done += n;
    }
}

void Mixer::MixChunk(float* out, int frames) {
    const auto samples = static_cast<std::ptrdiff_t>(frames) * 2;
    std::fill(m_Bus.begin(), m_Bus.begin() + samples, 0.0f);
    if (m_TailFrames > 0) {
        const int n = std::min(m_TailFrames, frames);
        for (std::ptrdiff_t i = 0; i < 2 * n; ++i)
            m_Bus[static_cast<size_t>(i)] += m_Tail[static_cast<size_t>(i)];
        // What the chunk did not use moves to the front, and the freed end is zeroed because
        // FadeOutLocked adds onto it. With a tail of 144 frames and a chunk of 100, the last 44
        // move to frames 0 to 43 and frames 44 to 143 are cleared. The ranges can overlap, hence
        // memmove.
        std::memmove(m_Tail.data(), m_Tail.data() + 2 * n,
                     static_cast<size_t>(m_TailFrames - n) * 2 * sizeof(float));
        std::fill(m_Tail.begin() + 2 * (m_TailFrames - n), m_Tail.begin() + 2 * m_TailFrames, 0.0f);
        m_TailFrames -= n;
    }
    for (auto& slot : m_Voices) {
        Voice& voice = *slot;
        if (!voice.active) continue;
        const Voice::Block block = BlockFor(voice, m_NextSample, frames);
        const bool alive = voice.Render(m_VoiceOut.data(), block);
        // A paused voice adds nothing and keeps its lastGain, so a volume changed during the pause
        // glides in from the old value on resuming.
        if (!block.paused) {
            const float gain = GainFor(voice);
            // A changed gain glides over the block instead of stepping, so volume fades do not click.
            const float from = voice.gainStarted ? voice.lastGain : gain;
            const float step = (gain - from) / static_cast<float>(frames);
            for (int i = 0; i < frames; ++i) {
                // Counting from i + 1 lands the last frame on the new gain: from 0.2 to 1.0 over 4
                // frames gives 0.4, 0.6, 0.8 and 1.0.
                const float g = from == gain ? gain : from + step * static_cast<float>(i + 1);
                m_Bus[2 * i] += m_VoiceOut[2 * i] * g;
                m_Bus[2 * i + 1] += m_VoiceOut[2 * i + 1] * g;
            }
            voice.lastGain = gain;
            voice.gainStarted = true;
        }
        // Cleared only after its output is in the bus, since a voice that ends in this chunk can
        // still have sound in it.
        if (!alive) voice.Clear(m_Retired);
    }
    std::copy(m_Bus.begin(), m_Bus.begin() + samples, out);
    // Moved on after the loop, so that the voices of one chunk share the same start sample.
    m_NextSample += frames;
}

void Mixer::FadeOutLocked(Voice& voice) {
    // The tail is mixed from the next chunk's start, so the fade is rendered from m_NextSample,
    // where the voice would have gone on.
    const Voice::Block block = BlockFor(voice, m_NextSample, m_FadeFrames);
    // Starts from the gain last heard, not the current setting, so the fade joins the earlier
    // output without a step. A paused or silent voice has nothing to fade and is just cleared.
    const float gain = voice.gainStarted ? voice.lastGain : GainFor(voice);
    if (!block.paused && gain > 0.0f) {
        const int made = voice.RenderTail(m_VoiceOut.data(), block);
        for (int i = 0; i < made; ++i) {
            // A raised-cosine slope: no corner where it begins or ends.
            const double t = static_cast<double>(i + 1) / made;
            // With 144 frames, frame 71 has t = 0.5 and half the gain, and the last frame has t =
            // 1 and gain 0.
            const auto g = static_cast<float>(gain * 0.5 * (1.0 + std::cos(M_PI * t)));
            // Added, not assigned: several voices may be stopped before the next chunk, and their
            // fades share this buffer.
            m_Tail[2 * static_cast<size_t>(i)] += m_VoiceOut[2 * static_cast<size_t>(i)] * g;
            m_Tail[2 * static_cast<size_t>(i) + 1] += m_VoiceOut[2 * static_cast<size_t>(i) + 1] * g;
        }
        m_TailFrames = std::max(m_TailFrames, made);
    }
    // The slot is free at once, although its fade is still to be heard, so Play can reuse it under
    // the same lock.
    voice.Clear(m_Retired);
}

// Must follow a change to group or effect settings under the same lock, so that the active voices
// get their new rates before the audio thread mixes again.
void Mixer::ConfigureLocked() {
    for (auto& voice : m_Voices) {
        if (voice->active) voice->Configure(BlockFor(*voice, m_NextSample, Voice::kMaxChunk));
    }
}

void Mixer::CollectRetired() {
    // Declared outside the inner scope so that it is destroyed after the lock is released: the
    // last reference to a sound may go here, and freeing it must not hold up the audio thread.
    std::vector<std::shared_ptr<void>> trash;
    {
        std::lock_guard lock(m_Mutex);
        if (m_Retired.empty()) return;
        trash.assign(std::make_move_iterator(m_Retired.begin()), std::make_move_iterator(m_Retired.end()));
        m_Retired.clear();  // keeps its capacity for the audio thread
    }
}

std::int64_t Mixer::HeardSampleLocked() const {
    return m_Clock.HeardAt(OutputClock::SteadyNow(), m_NextSample);
}

std::int64_t Mixer::HeardSample() const {
    std::lock_guard lock(m_Mutex);
    return HeardSampleLocked();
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
        // Checked under the lock that ReleaseSound and ReleaseGroup set the flag under, so no
        // voice can start on either once it is released.
        if (sound->released || (group && group->released)) return {AudioResult::ERR_INVALID_HANDLE, {}};
        if (!group) group = m_Master;
        if (sound->kind == SoundData::Kind::User && options.positionMs > 0) {
            return {AudioResult::ERR_INVALID_PARAM, {}};
        }
        // The small addition absorbs rounding: a position that works out as 440.99999999 means
        // frame 441, and floor alone would give 440.
        const double frame = std::floor(options.positionMs * sound->sampleRate / 1000.0 + 1e-7);
        // A negative length means unknown and skips the check. Otherwise the length itself is
        // already too far: at 44100 Hz, 50 ms is frame 2205, which a sound of 2205 frames does not
        // have.
        if (sound->frames >= 0 && frame >= static_cast<double>(sound->frames)) {
            return {AudioResult::ERR_INVALID_POSITION, {}};
        }
        // A stream has one reader: playing it again restarts it on a new channel.
        if (sound->kind != SoundData::Kind::Sample) {
            // Done before the slot search, so the slot freed here can be taken even when all were
            // busy.
            for (auto& voice : m_Voices) {
                if (voice->active && voice->sound == sound) FadeOutLocked(*voice);
            }
        }
        int slot = -1;
        for (size_t i = 0; i < m_Voices.size() && slot < 0; ++i) {
            if (!m_Voices[i]->active) slot = static_cast<int>(i);
        }
        if (slot < 0) {
            // All busy: take the least important voice that is not more important than this one, the
            // quietest among those, and the oldest among equals.
            for (size_t i = 0; i < m_Voices.size(); ++i) {
                const Voice& v = *m_Voices[i];
                // A higher number is less important. For a new sound of priority 128, voices at 64
                // are left alone, and one at 200 goes before one at 128. If all are more
                // important, the play fails and nothing is stopped.
                if (v.priority < options.priority) continue;
                if (slot < 0) {
                    slot = static_cast<int>(i);
                    continue;
                }
                const Voice& best = *m_Voices[static_cast<size_t>(slot)];
                const float loud = v.Loudness();
                const float bestLoud = best.Loudness();
                if (v.priority > best.priority ||
                    (v.priority == best.priority &&
                     (loud < bestLoud || (loud == bestLoud && v.serial < best.serial)))) {
                    slot = static_cast<int>(i);
                }
            }
            if (slot < 0) return {AudioResult::ERR_CHANNEL_ALLOC, {}};
            FadeOutLocked(*m_Voices[static_cast<size_t>(slot)]);
        }
        Voice& voice = *m_Voices[static_cast<size_t>(slot)];
        const std::int64_t at = options.startSample >= 0 ? options.startSample : m_NextSample;
        // Worked out before the call below, which moves group away.
        const Voice::Block next = BlockOf(*group, *sound, options.paused, m_NextSample, Voice::kMaxChunk);
        if (!voice.Start(sound, std::move(group), options, frame, at, ++m_Serial, next)) {
            return {AudioResult::ERR_CHANNEL_ALLOC, {}};
        }
        // Start has run by now, so the handle carries the generation of the new voice, and handles
        // to the slot's earlier voices no longer match.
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
            if (voice->active && voice->sound.get() == &sound) FadeOutLocked(*voice);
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

// The caller must hold the lock for as long as it uses the pointer, as the slot may pass to
// another voice afterwards. A default handle, with slot -1, gives nullptr.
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
        FadeOutLocked(*voice);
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
        const double frame = std::floor(ms * sound.sampleRate / 1000.0 + 1e-7);
        if (frame >= static_cast<double>(sound.frames)) {
            voice->Clear(m_Retired);
            // Kept in a variable instead of returned here, so that CollectRetired still runs for
            // the voice just cleared.
            result = AudioResult::ERR_INVALID_POSITION;
        } else {
            // The Locked variant is required: HeardSample would take the mutex again, and
            // std::mutex is not recursive.
            voice->Seek(frame, HeardSampleLocked());
        }
    }
    CollectRetired();
    return result;
}

double Mixer::PositionMs(Handle handle) const {
    std::lock_guard lock(m_Mutex);
    const Voice* voice = Find(handle);
    if (!voice) return 0.0;
    // Measured at the sample being heard, not the last one mixed, so output latency does not make
    // it run ahead. Source frame 22050 at 44100 Hz gives 500 ms. A stale handle gives 0, the same
    // as a voice at its start.
    return voice->PositionAt(HeardSampleLocked()) * 1000.0 / voice->sound->sampleRate;
}

AudioResult Mixer::Follow(Handle handle, const ClockTarget& target) {
    if (!std::isfinite(target.positionMs) || !std::isfinite(target.msPerSample) || target.msPerSample < 0) {
        return AudioResult::ERR_INVALID_PARAM;
    }
    std::lock_guard lock(m_Mutex);
    Voice* voice = Find(handle);
    if (!voice) return AudioResult::ERR_INVALID_HANDLE;
    if (voice->sound->kind == SoundData::Kind::User) return AudioResult::ERR_INVALID_PARAM;
    voice->Follow(target);
    return AudioResult::OK;
}

AudioResult Mixer::StopFollowing(Handle handle) {
    std::lock_guard lock(m_Mutex);
    Voice* voice = Find(handle);
    if (!voice) return AudioResult::ERR_INVALID_HANDLE;
    voice->StopFollowing();
    return AudioResult::OK;
}

// The pitch is stored as given: the 0.5 to 2 range is checked in Dsp::SetParameterFloat before it
// calls this.
AudioResult Mixer::SetDspPitch(DspState& dsp, float pitch) {
    std::lock_guard lock(m_Mutex);
    dsp.pitch = pitch;
    ConfigureLocked();
    return AudioResult::OK;
}

AudioResult Mixer::StopGroup(GroupState& group) {
    {
        std::lock_guard lock(m_Mutex);
        if (group.released) return AudioResult::ERR_INVALID_HANDLE;
        for (auto& voice : m_Voices) {
            // Matches the voice's own group only, so stopping the master group leaves voices in
            // other groups playing.
            if (voice->active && voice->group.get() == &group) FadeOutLocked(*voice);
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
        // Moved before ConfigureLocked, so the rates it hands out are already those of the master
        // alone. The volume change glides in with the next mixed block.
        if (voice->active && voice->group.get() == &group) voice->group = m_Master;
    }
    ConfigureLocked();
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
    // Slots are reused, so their order says nothing about age; the serial does. If slots 0, 1 and
    // 2 hold serials 9, 4 and 7, index 0 is slot 1. An index shifts when an older voice ends,
    // while the returned handle stays with its voice.
    std::sort(inGroup.begin(), inGroup.end(),
              [](const Voice* a, const Voice* b) { return a->serial < b->serial; });
    const Voice* voice = inGroup[static_cast<size_t>(index)];
    for (size_t i = 0; i < m_Voices.size(); ++i) {
        if (m_Voices[i].get() == voice) return {static_cast<int>(i), voice->generation};
    }
    return {};
}

}  // namespace engine
