// Decodes every stream ahead of the mixer, so that no file is read and nothing is decoded while the
// mixer's lock is held. With a device, one thread serves all streams; offline, the caller of each
// render serves them first, which keeps offline output exact.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/audio/StreamFeeder.h"

namespace engine {

class DecodeThread {
public:
    DecodeThread() = default;
    ~DecodeThread();
    DecodeThread(const DecodeThread&) = delete;
    DecodeThread& operator=(const DecodeThread&) = delete;

    // Runs the thread (a device pulls blocks by itself); without it ServiceAll does the work.
    void Start();
    void Stop();
    // The stream is decoded from now on, until it is gone.
    void Add(const std::shared_ptr<StreamFeeder>& feeder);
    // A request was made: the thread looks at once rather than at its next round.
    void Wake();
    // Decodes until every stream has what its latest request asks for (offline renders).
    void ServiceAll();

private:
    void Run();
    std::vector<std::shared_ptr<StreamFeeder>> Live();

    std::mutex m_Mutex;
    std::condition_variable m_Woken;
    std::vector<std::weak_ptr<StreamFeeder>> m_Feeders;
    bool m_Quit = false;
    bool m_Poked = false;
    std::thread m_Thread;
};

}  // namespace engine
