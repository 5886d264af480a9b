// The sound card through SDL audio. SDL never falls back to its dummy driver by itself, so when no
// device opens this output logs one line and runs a silent output instead, which still advances.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/IAudioOutput.h"

namespace engine {

class SdlAudioOutput : public IAudioOutput {
public:
    ~SdlAudioOutput() override;
    bool Open(int sampleRate, int blockFrames, PullFn pull) override;
    void Start() override;
    void Close() override;
    int SampleRate() const override;
    int BlockFrames() const override;
    bool PullsByItself() const override { return true; }
    int LatencyFrames() const override;
    std::string Name() const override;

private:
    static void Callback(void* self, std::uint8_t* stream, int len);

    PullFn m_Pull;
    std::uint32_t m_Device = 0;  // SDL_AudioDeviceID
    bool m_SubsystemUp = false;
    bool m_Reported = false;
    int m_SampleRate = 0;
    int m_BlockFrames = 0;
    std::string m_Driver;
    std::unique_ptr<IAudioOutput> m_Fallback;
};

}  // namespace engine
