// The output of offline rendering: it pulls nothing, so blocks are mixed only when the caller asks,
// which makes tests deterministic.
#pragma once

#include "engine/audio/IAudioOutput.h"

namespace engine {

class OfflineAudioOutput : public IAudioOutput {
public:
    bool Open(int sampleRate, int blockFrames, PullFn pull) override;
    void Start() override {}
    void Close() override {}
    int SampleRate() const override { return m_SampleRate; }
    int BlockFrames() const override { return m_BlockFrames; }
    bool PullsByItself() const override { return false; }
    std::string Name() const override { return "offline"; }

private:
    int m_SampleRate = 0;
    int m_BlockFrames = 0;
};

}  // namespace engine
