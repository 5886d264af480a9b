// Audio output: where mixed blocks go. The mixer never knows which one it has.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

class IAudioOutput {
public:
    // Fills `frames` frames of interleaved stereo float samples.
    using PullFn = std::function<void(float* out, int frames)>;

    virtual ~IAudioOutput() = default;
    // Prepares the output without pulling yet; false when it cannot run at all.
    virtual bool Open(int sampleRate, int blockFrames, PullFn pull) = 0;
    // Starts pulling blocks (on the output's own thread, if it has one).
    virtual void Start() = 0;
    // Stops pulling and waits until no pull is running.
    virtual void Close() = 0;
    // What the output really runs at, valid after Open.
    virtual int SampleRate() const = 0;
    virtual int BlockFrames() const = 0;
    // False for the offline output, whose blocks the caller renders itself.
    virtual bool PullsByItself() const = 0;
    // How many frames a mixed block waits in the output before it is heard.
    virtual int LatencyFrames() const { return 0; }
    virtual std::string Name() const = 0;
};

// SDL audio; when no device opens, one log line and a silent output that still advances.
std::unique_ptr<IAudioOutput> MakeSdlAudioOutput();
// Pulls blocks in real time on a thread of its own and drops them.
std::unique_ptr<IAudioOutput> MakeSilentAudioOutput();
// Never pulls: tests call AudioSystem::Render themselves.
std::unique_ptr<IAudioOutput> MakeOfflineAudioOutput();

}  // namespace engine
