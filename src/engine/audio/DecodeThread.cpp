// The stream decoding thread.
#include "engine/audio/DecodeThread.h"

#include <chrono>
#include <exception>

#include "engine/Log.h"

namespace engine {
namespace {

// A round of every stream this often at the latest: the mixer asks for new places without waking
// the thread, so that the audio thread makes no system call.
constexpr auto kRound = std::chrono::milliseconds(2);
constexpr int kChunksPerTurn = 4;

}  // namespace

DecodeThread::~DecodeThread() { Stop(); }

void DecodeThread::Start() {
    std::lock_guard lock(m_Mutex);
    if (m_Thread.joinable()) return;
    m_Quit = false;
    m_Thread = std::thread([this] { Run(); });
}

void DecodeThread::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        m_Quit = true;
    }
    m_Woken.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

void DecodeThread::Add(const std::shared_ptr<StreamFeeder>& feeder) {
    {
        std::lock_guard lock(m_Mutex);
        std::erase_if(m_Feeders, [](const auto& weak) { return weak.expired(); });
        m_Feeders.push_back(feeder);
    }
    Wake();
}

void DecodeThread::Wake() {
    {
        std::lock_guard lock(m_Mutex);
        m_Poked = true;
    }
    m_Woken.notify_one();
}

std::vector<std::shared_ptr<StreamFeeder>> DecodeThread::Live() {
    std::vector<std::shared_ptr<StreamFeeder>> live;
    std::lock_guard lock(m_Mutex);
    live.reserve(m_Feeders.size());
    for (const auto& weak : m_Feeders) {
        if (auto feeder = weak.lock()) live.push_back(std::move(feeder));
    }
    return live;
}

void DecodeThread::ServiceAll() {
    for (const auto& feeder : Live()) {
        while (!feeder->Satisfied() && feeder->Service(StreamFeeder::kChunks)) {
        }
    }
}

void DecodeThread::Run() {
    bool reported = false;
    for (;;) {
        bool busy = false;
        try {
            // The streams are let go here, so that a stream whose sound is gone dies on this thread.
            for (const auto& feeder : Live()) busy = feeder->Service(kChunksPerTurn) || busy;
        } catch (const std::exception& e) {
            if (!reported) Log::Exception(std::string("Audio: stream decoding failed: ") + e.what());
            reported = true;
        } catch (...) {
            if (!reported) Log::Exception("Audio: stream decoding failed");
            reported = true;
        }
        std::unique_lock lock(m_Mutex);
        if (m_Quit) return;
        if (!busy && !m_Poked) m_Woken.wait_for(lock, kRound, [this] { return m_Quit || m_Poked; });
        m_Poked = false;
        if (m_Quit) return;
    }
}

}  // namespace engine
