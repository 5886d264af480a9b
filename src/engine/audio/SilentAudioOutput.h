// An output without a device: a thread pulls one block per block period and drops it, so that
// positions advance and sounds end as they would on a sound card.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "engine/audio/IAudioOutput.h"

namespace engine {

class SilentAudioOutput : public IAudioOutput {
public:
    ~SilentAudioOutput() override;
    bool Open(int sampleRate, int blockFrames, PullFn pull) override;
    void Start() override;
    void Close() override;
    int SampleRate() const override { return m_SampleRate; }
    int BlockFrames() const override { return m_BlockFrames; }
    bool PullsByItself() const override { return true; }
    std::string Name() const override { return "silent"; }

private:
    void Run();

    int m_SampleRate = 0;
    int m_BlockFrames = 0;
    PullFn m_Pull;
    std::vector<float> m_Block;
    std::atomic<bool> m_Quit{false};
    std::thread m_Thread;
};

}  // namespace engine
