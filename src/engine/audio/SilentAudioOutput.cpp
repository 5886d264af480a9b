// The output without a device.
#include "engine/audio/SilentAudioOutput.h"

#include <chrono>
#include <exception>

#include "engine/Log.h"

namespace engine {

// Stands in for a sound card by calling the pull function from its own thread at the pace a device
// would, and dropping the result. Open stores the format and sizes the stereo block, Start
// launches Run, and Close stops and joins it.
SilentAudioOutput::~SilentAudioOutput() { Close(); }

bool SilentAudioOutput::Open(int sampleRate, int blockFrames, PullFn pull) {
    Close();
    m_SampleRate = sampleRate;
    m_BlockFrames = blockFrames;
    m_Pull = std::move(pull);
    m_Block.assign(static_cast<size_t>(blockFrames) * 2, 0.0f);
    return true;
}

void SilentAudioOutput::Start() {
    // A second Start is ignored, as assigning over a running std::thread would end the program.
    if (m_Thread.joinable() || !m_Pull) return;
    m_Quit = false;
    m_Thread = std::thread([this] { Run(); });
}

void SilentAudioOutput::Close() {
    // Run sees the flag after its current pull and sleep, so the join can take about a block
    // period.
    m_Quit = true;
    if (m_Thread.joinable()) m_Thread.join();
}

void SilentAudioOutput::Run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(m_BlockFrames) / m_SampleRate));
    auto next = Clock::now();
    bool reported = false;
    while (!m_Quit) {
        try {
            m_Pull(m_Block.data(), m_BlockFrames);
        } catch (const std::exception& e) {
            if (!reported) Log::Exception(std::string("Audio: mixing failed: ") + e.what());
            reported = true;
        } catch (...) {
            if (!reported) Log::Exception("Audio: mixing failed");
            reported = true;
        }
        // Deadlines advance by whole periods, so time spent mixing adds no drift: 480 frames at
        // 48000 Hz stay 10 ms apart.
        next += period;
        const auto now = Clock::now();
        // After a long stall, go on from now instead of catching up in a burst.
        if (next < now - 20 * period) next = now;
        std::this_thread::sleep_until(next);
    }
}

std::unique_ptr<IAudioOutput> MakeSilentAudioOutput() { return std::make_unique<SilentAudioOutput>(); }

}  // namespace engine
