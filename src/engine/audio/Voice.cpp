// Reading one playing sound: looping, seeking, speed changes by interpolation, and the pitch-shift
// stretcher for music that plays faster at its own pitch.
#include "engine/audio/Voice.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace engine {
namespace {

static_assert(std::is_same_v<soundtouch::SAMPLETYPE, float>, "the mixer feeds SoundTouch float samples");

constexpr int kInCapacity = 4096;  // interpolation window, in frames
constexpr int kFetchMin = 256;     // read the source in pieces at least this long
constexpr int kRawChunk = 1024;
constexpr int kMaxSourceChannels = 8;
constexpr int kFeedFrames = 512;

// Four-point cubic Hermite; exactly p1 at t = 0, so speed 1 reads the frames unchanged.
inline float Hermite(float p0, float p1, float p2, float p3, float t) {
    const float c1 = 0.5f * (p2 - p0);
    const float c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
    const float c3 = 0.5f * (p3 - p0) + 1.5f * (p1 - p2);
    return ((c3 * t + c2) * t + c1) * t + p1;
}

// Source frames of any channel count to stereo: mono to both sides, more than two to the first two.
void ToStereo(const float* in, int channels, int frames, float* out) {
    if (channels == 2) {
        std::memcpy(out, in, static_cast<size_t>(frames) * 2 * sizeof(float));
    } else if (channels == 1) {
        for (int i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
    } else {
        for (int i = 0; i < frames; ++i) {
            out[2 * i] = in[i * channels];
            out[2 * i + 1] = in[i * channels + 1];
        }
    }
}

}  // namespace

Voice::Voice(int deviceRate)
    : m_DeviceRate(deviceRate),
      m_In(static_cast<size_t>(kInCapacity) * 2, 0.0f),
      m_Stretcher(std::make_unique<soundtouch::SoundTouch>()),
      m_Feed(static_cast<size_t>(kFeedFrames) * 2, 0.0f),
      m_Raw(static_cast<size_t>(kRawChunk) * kMaxSourceChannels, 0.0f) {
    m_Stretcher->setChannels(2);
    m_Stretcher->setSampleRate(static_cast<unsigned>(m_DeviceRate));
    // The stretcher works in bursts; its quick search keeps the costliest blocks to a few percent of
    // a block at a barely audible loss.
    m_Stretcher->setSetting(SETTING_USE_QUICKSEEK, 1);
}

Voice::~Voice() = default;

void Voice::Start(std::shared_ptr<SoundData> s, std::shared_ptr<GroupState> g, const PlayOptions& options,
                  std::int64_t positionFrame, std::uint64_t startSerial) {
    active = true;
    ++generation;
    serial = startSerial;
    sound = std::move(s);
    group = std::move(g);
    volume = options.volume;
    paused = options.paused;
    priority = options.priority;
    loopCount = options.loopCount >= -1 ? options.loopCount : (sound->Loops() ? -1 : 0);
    lastGain = 0.0f;
    gainStarted = false;
    m_Stretching = false;
    m_SeekFrame = positionFrame;
    m_Consumed = 0;
    m_PendingSeek = positionFrame;  // the decoder moves on the mixing thread
}

void Voice::Clear(std::vector<std::shared_ptr<void>>& retired) {
    active = false;
    if (sound) retired.push_back(std::move(sound));
    if (group) retired.push_back(std::move(group));
    sound.reset();
    group.reset();
}

double Voice::PositionFrames() const {
    if (m_PendingSeek >= 0) return static_cast<double>(m_PendingSeek);
    double p = static_cast<double>(m_SeekFrame) + m_Consumed;
    const auto frames = static_cast<double>(sound ? sound->frames : -1);
    if (frames > 0) p = sound->Loops() ? std::fmod(p, frames) : std::min(p, frames);
    return p;
}

bool Voice::Render(float* out, int frames, double ratio, double dspPitch) {
    frames = std::min(frames, kMaxChunk);
    const bool stretch = std::abs(dspPitch - 1.0) > 1e-4;
    if (m_PendingSeek >= 0) {
        m_Stretching = stretch;
        ApplySeek(m_PendingSeek);
    } else if (stretch != m_Stretching) {
        // Going through the stretcher or leaving it restarts reading where the listener is.
        const auto here = static_cast<std::int64_t>(PositionFrames());
        m_Stretching = stretch;
        ApplySeek(here);
    }
    int made = 0;
    bool ended = false;
    if (stretch) {
        made = RenderStretched(out, frames, ratio, dspPitch);
        ended = m_Flushed && m_Stretcher->numSamples() == 0;
    } else {
        made = RenderDirect(out, frames, ratio);
        ended = m_InEnded && static_cast<int>(m_T) >= m_EndIndex;
    }
    if (made < frames) {
        std::fill(out + 2 * made, out + 2 * frames, 0.0f);
        ended = true;
    }
    return !ended;
}

void Voice::ApplySeek(std::int64_t frame) {
    m_PendingSeek = -1;
    m_SeekFrame = frame;
    m_Consumed = 0;
    m_SourceEnded = !SeekSource(frame);
    m_ReadSinceWrap = 0;
    m_In[0] = m_In[1] = 0.0f;
    m_InFrames = 1;
    m_T = 1.0;
    m_InEnded = false;
    m_EndIndex = 0;
    m_Stretcher->clear();
    m_Flushed = false;
    m_StretchRate = 0;
    m_StretchPitch = 0;
}

int Voice::RenderDirect(float* out, int frames, double ratio) {
    if (ratio == 1.0 && m_T == std::floor(m_T)) {
        Ensure(frames);
        const int i0 = static_cast<int>(m_T);
        int avail = frames;
        if (m_InEnded) avail = std::clamp(m_EndIndex - i0, 0, frames);
        std::memcpy(out, &m_In[static_cast<size_t>(i0) * 2], static_cast<size_t>(avail) * 2 * sizeof(float));
        m_T += avail;
        m_Consumed += avail;
        return avail;
    }
    for (int i = 0; i < frames; ++i) {
        int i0 = static_cast<int>(m_T);
        if (i0 + 3 > m_InFrames) {
            Ensure(3 + static_cast<int>(std::ceil((frames - i) * ratio)));
            i0 = static_cast<int>(m_T);
        }
        if (m_InEnded && i0 >= m_EndIndex) return i;
        const auto t = static_cast<float>(m_T - i0);
        const float* p = &m_In[static_cast<size_t>(i0 - 1) * 2];
        out[2 * i] = Hermite(p[0], p[2], p[4], p[6], t);
        out[2 * i + 1] = Hermite(p[1], p[3], p[5], p[7], t);
        m_T += ratio;
        m_Consumed += ratio;
    }
    return frames;
}

int Voice::RenderStretched(float* out, int frames, double ratio, double dspPitch) {
    // Rate = speed x source/output rate; pitch = the effect. SoundTouch then stretches time by the
    // speed and keeps the key when the effect is 1 / speed.
    if (ratio != m_StretchRate) {
        m_Stretcher->setRate(ratio);
        m_StretchRate = ratio;
    }
    if (dspPitch != m_StretchPitch) {
        m_Stretcher->setPitch(dspPitch);
        m_StretchPitch = dspPitch;
    }
    int made = 0;
    while (made < frames) {
        made += static_cast<int>(
            m_Stretcher->receiveSamples(out + 2 * made, static_cast<unsigned>(frames - made)));
        if (made >= frames || m_Flushed) break;
        const int got = Fetch(m_Feed.data(), kFeedFrames);
        if (got > 0) m_Stretcher->putSamples(m_Feed.data(), static_cast<unsigned>(got));
        if (got < kFeedFrames || m_SourceEnded) {
            m_Stretcher->flush();
            m_Flushed = true;
        }
    }
    // Each frame heard stands for `ratio` source frames, whatever the stretcher holds back.
    m_Consumed += made * ratio;
    return made;
}

void Voice::Ensure(int ahead) {
    const int drop = static_cast<int>(m_T) - 1;
    if (drop > 0) {
        std::memmove(m_In.data(), m_In.data() + static_cast<size_t>(drop) * 2,
                     static_cast<size_t>(m_InFrames - drop) * 2 * sizeof(float));
        m_InFrames -= drop;
        m_T -= drop;
        m_EndIndex -= drop;
    }
    const int need = std::min(static_cast<int>(m_T) + ahead, kInCapacity);
    while (m_InFrames < need) {
        if (m_InEnded) {
            std::fill(m_In.begin() + static_cast<std::ptrdiff_t>(m_InFrames) * 2,
                      m_In.begin() + static_cast<std::ptrdiff_t>(need) * 2, 0.0f);
            m_InFrames = need;
            break;
        }
        const int want = std::min(kInCapacity - m_InFrames, std::max(need - m_InFrames, kFetchMin));
        const int got = Fetch(&m_In[static_cast<size_t>(m_InFrames) * 2], want);
        m_InFrames += got;
        if (got < want || m_SourceEnded) {
            m_InEnded = true;
            m_EndIndex = m_InFrames;
        }
    }
}

int Voice::Fetch(float* out, int frames) {
    int got = 0;
    while (got < frames && !m_SourceEnded) {
        const int read = ReadSource(out + 2 * got, frames - got);
        got += read;
        m_ReadSinceWrap += read;
        if (got < frames || SourceAtEnd()) HandleEnd();
    }
    return got;
}

void Voice::HandleEnd() {
    if (sound->Loops() && loopCount != 0 && m_ReadSinceWrap > 0 && SeekSource(0)) {
        if (loopCount > 0) --loopCount;
        m_ReadSinceWrap = 0;
    } else {
        m_SourceEnded = true;
    }
}

int Voice::ReadSource(float* out, int frames) {
    SoundData& s = *sound;
    switch (s.kind) {
        case SoundData::Kind::Sample: {
            const auto avail = std::max<std::int64_t>(0, s.frames - m_Cursor);
            const int n = static_cast<int>(std::min<std::int64_t>(frames, avail));
            ToStereo(&s.pcm[static_cast<size_t>(m_Cursor) * s.channels], s.channels, n, out);
            m_Cursor += n;
            return n;
        }
        case SoundData::Kind::Stream: {
            int done = 0;
            while (done < frames) {
                const int want = std::min(kRawChunk, frames - done);
                const int got = s.decoder->Read(m_Raw.data(), want);
                ToStereo(m_Raw.data(), s.channels, got, out + 2 * done);
                done += got;
                if (got < want) break;
            }
            return done;
        }
        case SoundData::Kind::User: {
            int done = 0;
            while (done < frames) {
                const int want = std::min(kRawChunk, frames - done);
                try {
                    s.render(m_Raw.data(), want);
                } catch (...) {
                    return done;  // a failing renderer ends its sound
                }
                ToStereo(m_Raw.data(), s.channels, want, out + 2 * done);
                done += want;
            }
            return done;
        }
    }
    return 0;
}

bool Voice::SeekSource(std::int64_t frame) {
    SoundData& s = *sound;
    switch (s.kind) {
        case SoundData::Kind::Sample:
            m_Cursor = std::clamp<std::int64_t>(frame, 0, s.frames);
            return frame <= s.frames;
        case SoundData::Kind::Stream:
            return s.decoder->Seek(frame);
        case SoundData::Kind::User:
            m_Cursor = 0;
            return true;
    }
    return false;
}

bool Voice::SourceAtEnd() const {
    const SoundData& s = *sound;
    switch (s.kind) {
        case SoundData::Kind::Sample:
            return m_Cursor >= s.frames;
        case SoundData::Kind::Stream:
            return s.decoder->AtEnd();
        case SoundData::Kind::User:
            return false;
    }
    return true;
}

}  // namespace engine
