// One channel slot of the mixer: where a playing sound is, how it is read (straight, at another
// speed, or through the pitch-shift stretcher) and the channel's own settings. All of it is used
// under the mixer's lock; only Render decodes, and it runs on the mixing thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioTypes.h"
#include "engine/audio/MixerState.h"

namespace soundtouch {
class SoundTouch;
}

namespace engine {

class Voice {
public:
    static constexpr int kMaxChunk = 512;  // frames rendered per call at most

    explicit Voice(int deviceRate);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Takes the slot for a new play; positionFrame is where it starts (checked by the caller).
    void Start(std::shared_ptr<SoundData> sound, std::shared_ptr<GroupState> group,
               const PlayOptions& options, std::int64_t positionFrame, std::uint64_t serial);
    // Frees the slot; the references it held go to `retired`, to be dropped outside the lock.
    void Clear(std::vector<std::shared_ptr<void>>& retired);
    // Moves to a frame at the next render, so that no decoding happens on the caller's thread.
    void RequestSeek(std::int64_t frame) { m_PendingSeek = frame; }
    // The frame being heard, in the sound's own frames.
    double PositionFrames() const;

    // Renders exactly `frames` (<= kMaxChunk) stereo frames into out, silence after the end.
    // `ratio` is source frames per output frame; `dspPitch` the pitch-shift effect. False once ended.
    bool Render(float* out, int frames, double ratio, double dspPitch);

    bool active = false;
    std::uint32_t generation = 0;
    std::uint64_t serial = 0;  // start order, for stealing and group listing
    std::shared_ptr<SoundData> sound;
    std::shared_ptr<GroupState> group;
    float volume = 1.0f;
    bool paused = false;
    int priority = kDefaultPriority;
    int loopCount = 0;  // loops left: -1 endless
    float lastGain = 0.0f;
    bool gainStarted = false;

private:
    void ApplySeek(std::int64_t frame);
    int RenderDirect(float* out, int frames, double ratio);
    int RenderStretched(float* out, int frames, double ratio, double dspPitch);
    // Makes at least `count` frames available in m_In (dropping those already passed).
    void Ensure(int count);
    // Reads source frames as stereo, looping where the channel loops; fewer only at the end.
    int Fetch(float* out, int frames);
    int ReadSource(float* out, int frames);
    bool SeekSource(std::int64_t frame);
    bool SourceAtEnd() const;
    // At the end of the source: back to its start when the channel loops, else the end.
    void HandleEnd();

    int m_DeviceRate;
    std::int64_t m_PendingSeek = -1;
    std::int64_t m_SeekFrame = 0;  // where the current run of frames started
    double m_Consumed = 0;         // source frames heard since then
    std::int64_t m_Cursor = 0;     // next source frame to read (samples, user sounds)
    bool m_SourceEnded = false;
    std::int64_t m_ReadSinceWrap = 0;

    // Interpolation window: m_In[1] is the frame at floor(position), m_In[0] the one before.
    std::vector<float> m_In;
    int m_InFrames = 0;
    double m_T = 1.0;        // read point in m_In frames
    bool m_InEnded = false;  // the source ended inside m_In ...
    int m_EndIndex = 0;      // ... at this frame

    std::unique_ptr<soundtouch::SoundTouch> m_Stretcher;
    bool m_Stretching = false;
    bool m_Flushed = false;
    double m_StretchRate = 0;
    double m_StretchPitch = 0;

    std::vector<float> m_Feed;  // stereo frames on their way into the stretcher
    std::vector<float> m_Raw;   // frames as the source gives them, before folding to stereo
};

}  // namespace engine
