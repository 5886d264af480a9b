// One channel slot of the mixer: where a playing sound is, how it is read (straight, through the
// band-limited resampler, or through the pitch-shift stretcher first), the channel's own settings,
// and the clock it may follow. All of it is used under the mixer's lock; it never decodes: streams
// come decoded from their feeder.
//
// A voice's position is the frame being heard: whatever the resampler and the stretcher hold back is
// made up for when the voice primes them, so that the first frame out is the one asked for.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioTypes.h"
#include "engine/audio/MixerState.h"
#include "engine/audio/SourceReader.h"

namespace soundtouch {
class SoundTouch;
}

namespace engine {

class Resampler;
class ResamplerPool;

class Voice {
public:
    static constexpr int kMaxChunk = 512;          // frames rendered per call at most
    static constexpr double kMaxTrim = 0.001;      // a followed clock is kept by changing speed this much
    static constexpr double kSeekBeyondMs = 30.0;  // ... and by seeking when it is further off

    // What the mixer knows of the voice's next block.
    struct Block {
        std::int64_t start = 0;  // output sample of the block's first frame
        int frames = 0;
        double advance = 1.0;   // sound frames per output frame at the group's pitch
        double dspPitch = 1.0;  // the pitch-shift effect on the voice's way
        bool paused = false;    // the channel, its group or the master
    };

    Voice(int deviceRate, ResamplerPool& pool);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Takes the slot: `frame` of the sound is heard at output sample `atSample`, or (when that has
    // passed) as far on as the time since, from the next block on. False when the voice would need
    // a resampler and none is free.
    bool Start(std::shared_ptr<SoundData> sound, std::shared_ptr<GroupState> group,
               const PlayOptions& options, double frame, std::int64_t atSample, std::uint64_t serial,
               const Block& next);
    // Frees the slot; the references it held go to `retired`, to be dropped outside the lock.
    void Clear(std::vector<std::shared_ptr<void>>& retired);
    // The way to the output changed (group pitch, effects): the stretcher is set up here, on the
    // calling thread, because setting it up allocates.
    void Configure(const Block& next);
    // From now on `frame` is heard at `atSample`.
    void Seek(double frame, std::int64_t atSample);
    void Follow(const ClockTarget& target);
    void StopFollowing() { m_Following = false; }
    // The frame heard at an output sample, in the sound's own frames (wrapped for a looping sound).
    double PositionAt(std::int64_t sample) const;
    // How loud the voice is, for choosing which one to steal.
    float Loudness() const;

    // Per block: follows the clock, notices changed settings and asks a stream's feeder for what the
    // block will need, without reading any of it. Render calls it when the mixer has not.
    void Prepare(const Block& block);
    // Renders block.frames stereo frames into out (silence where nothing plays). False once ended.
    bool Render(float* out, const Block& block);
    // Renders what the voice would play next into out (zeros when it is silent): the fade-out of a
    // stop. The number of frames made.
    int RenderTail(float* out, const Block& block);

    bool active = false;
    std::uint32_t generation = 0;
    std::uint64_t serial = 0;  // start order, for stealing and group listing
    std::shared_ptr<SoundData> sound;
    std::shared_ptr<GroupState> group;
    float volume = 1.0f;
    bool paused = false;
    int priority = kDefaultPriority;
    int loopCount = 0;  // -1 endless, n: repeats
    float lastGain = 0.0f;
    bool gainStarted = false;

private:
    enum class Path { Copy, Resampled };
    struct Mark {
        std::int64_t sample = 0;
        double position = 0;
        double step = 0;
    };

    // `blend`: the voice was playing and goes on (another speed, a correction): what it would have
    // played fades into what it plays now, so the change makes no click.
    void AskPrime(double frame, std::int64_t atSample, bool blend = false);
    // Whether the voice goes through the resampler at that speed.
    bool Resamples(double advance) const;
    // The first frame to read so that the path, once primed, plays `frame` first (may be before
    // the sound's start: silence is fed for those).
    std::int64_t NeedFrame(double frame) const;
    // Where the reader goes for it.
    std::int64_t ReadFrame(std::int64_t need) const;
    bool CompletePrime(double frame, const Block& block);
    void Discard(int frames);
    void RenderPath(float* out, int frames, const Block& block, bool& ended);
    static void Pull(void* self, float* out, int frames);
    void Feed(float* out, int frames);
    void AddMark(std::int64_t sample, double position, double step);
    double PreRoll() const;
    bool StretchWanted() const { return m_WantStretch && m_Resampler != nullptr; }

    int m_DeviceRate;
    ResamplerPool& m_Pool;
    SourceReader m_Reader;
    std::unique_ptr<soundtouch::SoundTouch> m_Stretcher;
    Resampler* m_Resampler = nullptr;

    // Set up by Configure.
    bool m_WantStretch = false;
    double m_WantTempo = 1.0;
    double m_WantLead = 0;  // how far ahead of the frames put in the stretcher's output runs, on average
    int m_StretchRate = 0;

    // What the voice runs now.
    Path m_Path = Path::Copy;
    bool m_Stretching = false;
    double m_Tempo = 1.0;
    double m_Lead = 0;
    double m_Advance = 1.0;  // of the last block

    bool m_Started = false;
    std::int64_t m_StartSample = 0;
    bool m_NeedPrime = true;
    bool m_PrimeAsked = false;
    bool m_Blend = false;
    double m_PrimeFrame = 0;
    std::int64_t m_PrimeSample = 0;

    double m_Position = 0;  // the frame heard at m_NextSample, not wrapped
    std::int64_t m_NextSample = 0;
    double m_Step = 0;
    std::int64_t m_ZerosLeft = 0;  // silence fed before the sound's first frame
    double m_FeedPosition = 0;     // the frame fed next into the resampler or the stretcher
    bool m_SourceEnded = false;
    double m_EndPosition = 0;  // where the sound ended, in the same frames as m_Position
    bool m_Resync = false;     // a stream ran dry: read again where the voice is

    bool m_Following = false;
    std::int64_t m_TargetSample = 0;
    double m_TargetFrame = 0;
    double m_TargetStep = 0;
    double m_Integral = 0;
    double m_Trim = 0;

    std::array<Mark, 16> m_Marks{};
    int m_MarkCount = 0;
    int m_MarkNext = 0;
    float m_Level = 0;
    bool m_Rendered = false;
    std::int64_t m_PreparedAt = -1;

    int m_BlendFrames;
    std::vector<float> m_Scratch;  // discarded output while priming
    std::vector<float> m_Old;      // what the old way would have played, while blending
    std::vector<float> m_Feed;     // frames on their way into the stretcher
};

}  // namespace engine
