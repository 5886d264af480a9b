// The library's background thread.
#include "library/LibraryJob.h"

#include <pthread.h>

#include <exception>
#include <utility>

#include "engine/Log.h"

LibraryJob::LibraryJob(std::string name, Work work) : m_Progress(std::make_shared<Progress>()) {
    // The thread holds its own reference to the progress and never touches the job object.
    m_Thread = std::thread([progress = m_Progress, name = std::move(name), work = std::move(work)] {
        // Linux keeps 15 bytes of a thread name.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        try {
            work(*progress);
        } catch (const std::exception& e) {
            engine::Log::Exception("Library job " + name + ": " + e.what());
        } catch (...) {
            engine::Log::Exception("Library job " + name + ": unknown exception");
        }
        // Set after the handlers, so a throwing work still ends as done. The release pairs with
        // the acquire in IsDone, which makes the work's results visible.
        progress->done.store(true, std::memory_order_release);
    });
}

// Without the stop first, the join would last as long as the whole work.
LibraryJob::~LibraryJob() {
    Stop();
    Join();
}

void LibraryJob::Join() {
    if (m_Thread.joinable()) m_Thread.join();
}
