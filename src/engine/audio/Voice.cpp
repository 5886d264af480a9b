// Reading one playing sound: straight when it plays at the output's rate, else through the
// band-limited resampler, with the stretcher before it for music that plays faster at its own key;
// priming both so the frame asked for comes out first; following a clock by trimming the speed.
#include "engine/audio/Voice.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/audio/Resampler.h"
#include "engine/audio/ResamplerPool.h"

namespace engine {
namespace {

static_assert(std::is_same_v<soundtouch::SAMPLETYPE, float>, "the mixer feeds SoundTouch float samples");

constexpr int kFeedFrames = 512;
constexpr double kPreRollOutput = 128;  // output frames the resampler's filter reaches back, with room
constexpr double kGainP = 0.5;          // speed trim per second of clock difference
constexpr double kGainI = 0.05;         // and per second of it held for a second
constexpr double kStretchEpsilon = 1e-4;
constexpr double kBlendSeconds = 0.003;

bool Stretches(double dspPitch) { return std::abs(dspPitch - 1.0) > kStretchEpsilon; }

}  // namespace

Voice::Voice(int deviceRate, ResamplerPool& pool)
    : m_DeviceRate(deviceRate),
      m_Pool(pool),
      m_Stretcher(std::make_unique<soundtouch::SoundTouch>()),
      m_BlendFrames(std::clamp(static_cast<int>(kBlendSeconds * deviceRate), 1, kMaxChunk)),
      m_Scratch(static_cast<size_t>(kMaxChunk) * 2, 0.0f),
      m_Old(static_cast<size_t>(kMaxChunk) * 2, 0.0f),
      m_Feed(static_cast<size_t>(kFeedFrames) * 2, 0.0f) {
    m_Stretcher->setChannels(2);
    m_Stretcher->setSampleRate(static_cast<unsigned>(deviceRate));
    m_StretchRate = deviceRate;
    // The stretcher works in bursts; its quick search keeps the costliest blocks to a few percent of
    // a block at a barely audible loss.
    m_Stretcher->setSetting(SETTING_USE_QUICKSEEK, 1);
}

Voice::~Voice() {
    if (m_Resampler) m_Pool.Give(m_Resampler);
}

bool Voice::Start(std::shared_ptr<SoundData> s, std::shared_ptr<GroupState> g, const PlayOptions& options,
                  double frame, std::int64_t atSample, std::uint64_t startSerial, const Block& next) {
    sound = std::move(s);
    group = std::move(g);
    const bool streamLike = sound->kind != SoundData::Kind::Sample;
    const bool needsResampler =
        sound->kind == SoundData::Kind::Stream || next.advance != 1.0 || Stretches(next.dspPitch);
    if (needsResampler && !m_Resampler) m_Resampler = m_Pool.Take();
    if (streamLike && needsResampler && !m_Resampler) {
        sound.reset();
        group.reset();
        return false;
    }
    active = true;
    ++generation;
    serial = startSerial;
    volume = options.volume;
    paused = options.paused;
    priority = options.priority;
    loopCount = options.loopCount >= -1 ? options.loopCount : (sound->Loops() ? -1 : 0);
    lastGain = 0.0f;
    gainStarted = false;
    m_Reader.Begin(sound.get(), &loopCount);
    m_Path = Path::Copy;
    m_Stretching = false;
    m_Started = false;
    m_Following = false;
    m_Integral = 0;
    m_Trim = 0;
    m_MarkCount = 0;
    m_Level = 0;
    m_Rendered = false;
    m_Resync = false;
    m_SourceEnded = false;
    m_PreparedAt = -1;
    m_Advance = next.advance;
    // A start already gone begins in the next block, as far in as the time since.
    m_StartSample = std::max(atSample, next.start);
    const double at = frame + static_cast<double>(m_StartSample - atSample) * next.advance;
    m_Position = at;
    m_NextSample = m_StartSample;
    m_Step = 0;
    Configure(next);
    AskPrime(at, m_StartSample);
    // The stream's decoder can start on it before the first block comes.
    m_PrimeAsked = true;
    m_Reader.Seek(ReadFrame(NeedFrame(at)));
    return true;
}

void Voice::Clear(std::vector<std::shared_ptr<void>>& retired) {
    active = false;
    m_Reader.End();
    if (sound) retired.push_back(std::move(sound));
    if (group) retired.push_back(std::move(group));
    sound.reset();
    group.reset();
    if (m_Resampler) {
        m_Pool.Give(m_Resampler);
        m_Resampler = nullptr;
    }
}

void Voice::Configure(const Block& next) {
    if (!sound) return;
    const bool stretch = Stretches(next.dspPitch);
    if ((stretch || next.advance != 1.0) && !m_Resampler) m_Resampler = m_Pool.Take();
    m_WantStretch = stretch;
    if (!stretch) return;
    const double tempo = 1.0 / next.dspPitch;
    if (tempo == m_WantTempo && sound->sampleRate == m_StretchRate) return;
    // The stretcher runs at the sound's own rate; the resampler after it goes to the output's.
    if (sound->sampleRate != m_StretchRate) {
        m_Stretcher->setSampleRate(static_cast<unsigned>(sound->sampleRate));
        m_StretchRate = sound->sampleRate;
    }
    m_Stretcher->setTempo(tempo);
    m_WantTempo = tempo;
    // Each stretched run of output takes its start from the input as it stands, so on average the
    // output is ahead of (below speed 1) or behind (above) the frames the count says by half a run.
    const double run = m_Stretcher->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE);
    m_WantLead = run * (1.0 - tempo) / 2.0;
}

void Voice::Seek(double frame, std::int64_t atSample) {
    if (!active) return;
    AskPrime(frame, atSample);
    if (!m_Started) {
        m_StartSample = std::max(m_StartSample, atSample);
        m_PrimeSample = m_StartSample;
        m_PrimeFrame = frame + static_cast<double>(m_StartSample - atSample) * m_Advance;
    }
    m_PrimeAsked = true;
    m_Reader.Seek(ReadFrame(NeedFrame(m_PrimeFrame)));
}

void Voice::Follow(const ClockTarget& target) {
    if (!active || !sound || sound->kind == SoundData::Kind::User || !m_Resampler) return;
    m_Following = true;
    m_TargetSample = target.sample;
    m_TargetFrame = target.positionMs * sound->sampleRate / 1000.0;
    m_TargetStep = target.msPerSample * sound->sampleRate / 1000.0;
}

void Voice::AskPrime(double frame, std::int64_t atSample, bool blend) {
    m_Blend = blend;
    m_NeedPrime = true;
    m_PrimeAsked = false;
    m_PrimeFrame = frame;
    m_PrimeSample = atSample;
}

double Voice::PreRoll() const {
    const double ratio = m_Resampler ? std::max(1.0, m_Advance) : 1.0;
    return std::ceil(kPreRollOutput * ratio) + 8;
}

bool Voice::Resamples(double advance) const {
    return m_Resampler && (advance != 1.0 || StretchWanted() || m_Trim != 0.0 || m_Path == Path::Resampled);
}

std::int64_t Voice::ReadFrame(std::int64_t need) const {
    std::int64_t frame = std::max<std::int64_t>(0, need);
    if (sound->Loops()) frame %= sound->frames;
    return frame;
}

std::int64_t Voice::NeedFrame(double frame) const {
    // Read straight, the frame is a whole one (a clock's frame a hair below it counts as it).
    if (!Resamples(m_Advance)) return static_cast<std::int64_t>(std::floor(frame + 1e-6));
    if (StretchWanted()) {
        return static_cast<std::int64_t>(std::floor(frame - PreRoll() * m_WantTempo - m_WantLead));
    }
    return static_cast<std::int64_t>(std::floor(frame - PreRoll()));
}

void Voice::Prepare(const Block& block) {
    if (!active || m_PreparedAt == block.start) return;
    m_PreparedAt = block.start;
    m_Advance = block.advance;
    if (block.paused) {
        // The clock the voice follows holds still with it.
        m_TargetSample += block.frames;
        return;
    }
    const bool playing = m_Started && !m_NeedPrime;
    if (playing && (StretchWanted() != m_Stretching || (m_Stretching && m_WantTempo != m_Tempo))) {
        AskPrime(m_Position, block.start, true);  // into the stretcher, out of it, or at another speed
    }
    if (m_Following && m_Started && !m_NeedPrime) {
        const double target =
            m_TargetFrame + static_cast<double>(block.start - m_TargetSample) * m_TargetStep;
        const double error = target - m_Position;
        const double errorSeconds = error / sound->sampleRate;
        if (std::abs(errorSeconds) * 1000.0 > kSeekBeyondMs) {
            AskPrime(target, block.start, true);
            m_Integral = 0;
            m_Trim = 0;
        } else if (m_Path == Path::Copy && std::abs(error) < 0.5 && m_Integral == 0) {
            m_Trim = 0;  // on the clock: keep reading straight
        } else {
            const double dt = static_cast<double>(block.frames) / m_DeviceRate;
            m_Integral = std::clamp(m_Integral + kGainI * errorSeconds * dt, -kMaxTrim, kMaxTrim);
            m_Trim = std::clamp(kGainP * errorSeconds + m_Integral, -kMaxTrim, kMaxTrim);
        }
    }
    if (m_Resync && !m_NeedPrime) AskPrime(m_Position, block.start);
    m_Resync = false;
    if (m_Started && !m_NeedPrime && m_Path == Path::Copy && Resamples(block.advance)) {
        AskPrime(m_Position, block.start, true);  // the clock needs a speed that reading straight cannot give
    }
    if (m_NeedPrime && !m_PrimeAsked) {
        // Ask for the frames now, where the block will start: an offline render decodes them first.
        const std::int64_t at = std::max(block.start, m_PrimeSample);
        const double frame = m_PrimeFrame + static_cast<double>(at - m_PrimeSample) * block.advance;
        const std::int64_t from = ReadFrame(NeedFrame(frame));
        // Frames at hand are taken when the prime happens (the old way may still play out of them
        // meanwhile); others are asked of the decoder now, and the old way has nothing left to play.
        if (!m_Reader.Holds(from)) {
            m_Reader.Seek(from);
            m_Blend = false;
        }
        m_PrimeAsked = true;
    }
}

bool Voice::CompletePrime(double frame, const Block& block) {
    const bool resample = Resamples(block.advance);
    if (!sound->Loops() && sound->frames >= 0 && frame >= static_cast<double>(sound->frames)) {
        m_SourceEnded = true;
        m_EndPosition = frame;
        m_Position = frame;
        return true;
    }
    m_Path = resample ? Path::Resampled : Path::Copy;
    const std::int64_t need = NeedFrame(frame);
    const std::int64_t readFrom = ReadFrame(need);
    if (!m_Reader.Ready()) return false;
    if (m_Reader.Position() != readFrom && !m_Reader.Seek(readFrom)) return false;
    m_ZerosLeft = need < 0 ? -need : 0;
    m_SourceEnded = false;
    m_EndPosition = std::numeric_limits<double>::infinity();
    m_FeedPosition = static_cast<double>(need);
    if (m_Path == Path::Copy) {
        m_Stretching = false;
        m_ZerosLeft = 0;
        m_Position = static_cast<double>(std::max<std::int64_t>(0, need));
        return true;
    }
    m_Stretching = StretchWanted();
    double base = static_cast<double>(need);
    double slope = 1.0;
    if (m_Stretching) {
        m_Stretcher->clear();
        m_Tempo = m_WantTempo;
        m_Lead = m_WantLead;
        base += m_Lead;
        slope = m_Tempo;
    }
    m_Resampler->SetRatio(block.advance * (m_Stretching ? block.dspPitch : 1.0) * (1.0 + m_Trim));
    // Everything the resampler still holds is of no use; the output that carries `frame` first is
    // where the voice begins. What is thrown away is not heard, so it runs at whatever ratio lands
    // the resampler on that frame exactly.
    const double ratio = m_Resampler->Ratio();
    const double first = static_cast<double>(m_Resampler->Pulled());
    const double wanted = first + (frame - base) / slope;
    const double span = wanted - m_Resampler->NextOutputInput();
    const int discard = std::max(1, static_cast<int>(std::ceil(span / ratio)));
    m_Resampler->SetRatio(std::clamp(span / discard, ratio / 2, Resampler::kMaxRatio));
    Discard(discard);
    m_Resampler->SetRatio(ratio);
    m_Position = base + (m_Resampler->NextOutputInput() - first) * slope;
    return true;
}

void Voice::Discard(int frames) {
    while (frames > 0) {
        const int n = std::min(frames, kMaxChunk);
        m_Resampler->Output(m_Scratch.data(), n, &Voice::Pull, this);
        frames -= n;
    }
}

void Voice::Pull(void* self, float* out, int frames) {
    auto* voice = static_cast<Voice*>(self);
    if (!voice->m_Stretching) {
        voice->Feed(out, frames);
        return;
    }
    soundtouch::SoundTouch& stretcher = *voice->m_Stretcher;
    int got = 0;
    while (got < frames) {
        got += static_cast<int>(stretcher.receiveSamples(out + 2 * got, static_cast<unsigned>(frames - got)));
        if (got >= frames) break;
        voice->Feed(voice->m_Feed.data(), kFeedFrames);
        stretcher.putSamples(voice->m_Feed.data(), kFeedFrames);
    }
}

void Voice::Feed(float* out, int frames) {
    int done = 0;
    if (m_ZerosLeft > 0) {
        const int n = static_cast<int>(std::min<std::int64_t>(m_ZerosLeft, frames));
        std::fill(out, out + 2 * n, 0.0f);
        m_ZerosLeft -= n;
        done = n;
    }
    if (done < frames && !m_SourceEnded) {
        const int got = m_Reader.Read(out + 2 * done, frames - done);
        if (got < frames - done) {
            if (m_Reader.Ended()) {
                m_SourceEnded = true;
                m_EndPosition = m_FeedPosition + done + got;
            } else {
                m_Resync = true;  // not decoded that far yet: silence now, the right place later
            }
        }
        done += got;
    }
    std::fill(out + 2 * done, out + 2 * frames, 0.0f);
    m_FeedPosition += frames;
}

void Voice::RenderPath(float* out, int frames, const Block& block, bool& ended) {
    if (m_Path == Path::Copy) {
        const int got = m_SourceEnded ? 0 : m_Reader.Read(out, frames);
        m_Position += got;
        if (got == frames && m_Reader.Exhausted()) ended = true;  // its last frame was in this block
        if (got < frames) {
            if (m_SourceEnded || m_Reader.Ended()) {
                ended = true;
            } else {
                m_Resync = true;
                m_Position += frames - got;  // the clock does not wait for the decoder
            }
        }
        m_Step = 1.0;
        return;
    }
    const double step = block.advance * (1.0 + m_Trim);
    m_Resampler->SetRatio(block.advance * (m_Stretching ? block.dspPitch : 1.0) * (1.0 + m_Trim));
    m_Resampler->Output(out, frames, &Voice::Pull, this);
    const double from = m_Position;
    m_Position += frames * step;
    m_Step = step;
    if (m_Position >= m_EndPosition) {
        // Silence from the frame where the sound ended.
        const auto keep = static_cast<int>(
            std::clamp(std::ceil((m_EndPosition - from) / step), 0.0, static_cast<double>(frames)));
        std::fill(out + 2 * keep, out + 2 * frames, 0.0f);
        ended = true;
    }
}

bool Voice::Render(float* out, const Block& block) {
    const int frames = std::min(block.frames, kMaxChunk);
    std::fill(out, out + 2 * frames, 0.0f);
    if (!active) return false;
    Prepare(block);
    const std::int64_t end = block.start + frames;
    if (block.paused) {
        // Everything waits with the voice: a seek or a start asked for meanwhile, too.
        if (m_NeedPrime) m_PrimeSample += frames;
        if (!m_Started) m_StartSample += frames;
        AddMark(block.start, m_Position, 0.0);
        m_NextSample = end;
        m_Step = 0;
        return true;
    }
    int offset = 0;
    if (!m_Started) {
        if (m_StartSample >= end) {
            AddMark(block.start, m_Position, 0.0);
            m_NextSample = end;
            m_Step = 0;
            return true;
        }
        offset = static_cast<int>(std::max<std::int64_t>(0, m_StartSample - block.start));
    }
    int blend = 0;
    if (m_NeedPrime && m_Blend && m_Started) {
        // What the old way would have played next, to fade out under the new one.
        blend = std::min(m_BlendFrames, frames);
        bool unused = false;
        const double position = m_Position;
        RenderPath(m_Old.data(), blend, block, unused);
        m_Position = position;
    }
    m_Blend = false;
    if (m_NeedPrime) {
        const std::int64_t at = block.start + offset;
        const double frame =
            m_PrimeFrame + static_cast<double>(std::max<std::int64_t>(0, at - m_PrimeSample)) * block.advance;
        if (!CompletePrime(frame, block)) {
            // Not decoded yet: silence, while the place it should be at moves on with the clock.
            m_PrimeFrame = frame + static_cast<double>(end - at) * block.advance;
            m_PrimeSample = end;
            if (m_Started) m_Position = m_PrimeFrame;
            AddMark(block.start, m_Position, m_Started ? block.advance : 0.0);
            m_NextSample = end;
            return true;
        }
        m_NeedPrime = false;
    }
    m_Started = true;
    const double startPosition = m_Position;
    bool ended = false;
    if (m_SourceEnded && m_Path == Path::Copy) {
        ended = true;
    } else {
        RenderPath(out + 2 * offset, frames - offset, block, ended);
    }
    for (int i = 0; i < blend; ++i) {
        const auto w = static_cast<float>(0.5 * (1.0 + std::cos(M_PI * (i + 1) / blend)));  // 1 to 0
        out[2 * i] = out[2 * i] * (1.0f - w) + m_Old[2 * static_cast<size_t>(i)] * w;
        out[2 * i + 1] = out[2 * i + 1] * (1.0f - w) + m_Old[2 * static_cast<size_t>(i) + 1] * w;
    }
    float level = 0.0f;
    for (int i = 2 * offset; i < 2 * frames; ++i) level = std::max(level, std::abs(out[i]));
    m_Level = level;
    m_Rendered = true;
    AddMark(block.start + offset, startPosition, m_Step);
    m_NextSample = end;
    return !ended;
}

int Voice::RenderTail(float* out, const Block& block) {
    const int frames = std::min(block.frames, kMaxChunk);
    if (!active || !m_Started || m_NeedPrime || block.paused) return 0;
    Render(out, block);
    return frames;
}

void Voice::AddMark(std::int64_t sample, double position, double step) {
    m_Marks[static_cast<size_t>(m_MarkNext)] = {sample, position, step};
    m_MarkNext = (m_MarkNext + 1) % static_cast<int>(m_Marks.size());
    m_MarkCount = std::min(m_MarkCount + 1, static_cast<int>(m_Marks.size()));
}

double Voice::PositionAt(std::int64_t sample) const {
    if (!sound) return 0.0;
    double p = m_Position;
    if (m_NeedPrime) {
        // A seek not played yet: where it puts the voice.
        p = m_PrimeFrame + static_cast<double>(std::max<std::int64_t>(0, sample - m_PrimeSample)) *
                               (m_Started ? m_Advance : 0.0);
    } else if (sample < m_NextSample && m_MarkCount > 0) {
        // Heard now but mixed earlier: the mark of the block it was mixed in.
        for (int i = 1; i <= m_MarkCount; ++i) {
            const Mark& mark = m_Marks[static_cast<size_t>(
                (m_MarkNext - i + static_cast<int>(m_Marks.size())) % static_cast<int>(m_Marks.size()))];
            if (mark.sample <= sample) {
                p = mark.position + static_cast<double>(sample - mark.sample) * mark.step;
                break;
            }
            p = mark.position;
        }
    } else if (sample > m_NextSample && m_Started) {
        p = m_Position + static_cast<double>(sample - m_NextSample) * m_Step;
    }
    const auto frames = static_cast<double>(sound->frames);
    if (frames > 0) p = sound->Loops() ? std::fmod(std::max(p, 0.0), frames) : std::clamp(p, 0.0, frames);
    return std::max(p, 0.0);
}

float Voice::Loudness() const {
    const float level = m_Rendered ? m_Level : (sound ? sound->peak : 1.0f);
    return (gainStarted ? lastGain : volume) * level;
}

}  // namespace engine
