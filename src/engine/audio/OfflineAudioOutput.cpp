// The output of offline rendering.
#include "engine/audio/OfflineAudioOutput.h"

namespace engine {

bool OfflineAudioOutput::Open(int sampleRate, int blockFrames, PullFn) {
    m_SampleRate = sampleRate;
    m_BlockFrames = blockFrames;
    return true;
}

std::unique_ptr<IAudioOutput> MakeOfflineAudioOutput() { return std::make_unique<OfflineAudioOutput>(); }

}  // namespace engine
