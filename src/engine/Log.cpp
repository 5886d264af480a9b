// The log hub and its standard sinks.
#include "engine/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/text/SafeText.h"

namespace engine {

// Takes log entries from any thread, cleans them once and hands them to each registered sink on
// the caller's thread. The hub swaps in a new sink list on each change, so a write walks its own
// snapshot and holds no lock during the calls. The file sink passes lines to spdlog while a
// background thread flushes the less urgent ones; its destructor has to stop that thread before
// the members go. The capturing sink stores lines under its own mutex, and the scoped helper ties
// a registration to a lifetime.
const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Log";
        case LogType::Exception:
            return "Exception";
    }
    return "Log";
}

LogHub& LogHub::Instance() {
    static LogHub hub;
    return hub;
}

void LogHub::AddSink(std::shared_ptr<ILogSink> sink) {
    std::lock_guard lock(m_Mutex);
    // Copied rather than changed in place: a Write on another thread may still be walking the old
    // list. A sink added twice gets each line twice.
    auto next = std::make_shared<std::vector<std::shared_ptr<ILogSink>>>(*m_Sinks);
    next->push_back(std::move(sink));
    m_Sinks = std::move(next);
}

void LogHub::RemoveSink(const std::shared_ptr<ILogSink>& sink) {
    std::lock_guard lock(m_Mutex);
    auto next = std::make_shared<std::vector<std::shared_ptr<ILogSink>>>(*m_Sinks);
    // Takes out every entry for this sink. A Write that took its snapshot earlier can still call
    // it afterwards; the snapshot keeps it alive.
    next->erase(std::remove(next->begin(), next->end(), sink), next->end());
    m_Sinks = std::move(next);
}

void LogHub::Write(LogType type, std::string_view text, std::string_view trace) {
    std::shared_ptr<const std::vector<std::shared_ptr<ILogSink>>> sinks;
    {
        // Held only to copy the pointer, so a sink may add or remove sinks from its OnLog without
        // a deadlock.
        std::lock_guard lock(m_Mutex);
        sinks = m_Sinks;
    }
    // Outside values reach the log inside texts: one entry stays one line of bounded length.
    const std::string t = SafeText(text, {.maxBytes = kMaxTextBytes, .countCut = true});
    const std::string tr =
        SafeText(trace, {.maxBytes = kMaxTraceBytes, .keepLineFeeds = true, .countCut = true});
    for (const auto& sink : *sinks) {
        try {
            sink->OnLog(type, t, tr);
        } catch (...) {
            // A failing sink must not take the caller down; the other sinks still get the line.
        }
    }
}

namespace Log {
void Info(std::string_view text) { LogHub::Instance().Write(LogType::Log, text); }
void Warning(std::string_view text) { LogHub::Instance().Write(LogType::Warning, text); }
void Error(std::string_view text) { LogHub::Instance().Write(LogType::Error, text); }
void Exception(std::string_view text, std::string_view trace) {
    LogHub::Instance().Write(LogType::Exception, text, trace);
}
}  // namespace Log

namespace {

// The level decides when a line is flushed; the line itself names its type.
spdlog::level::level_enum LevelOf(LogType type) {
    switch (type) {
        case LogType::Log:
            return spdlog::level::info;
        case LogType::Warning:
            return spdlog::level::warn;
        // These lie above the warn threshold set in the constructor, so they are flushed at once;
        // info lies below it and waits for the flusher.
        case LogType::Error:
        case LogType::Assert:
        case LogType::Exception:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

}  // namespace

FileLogSink::FileLogSink(const std::string& path) : m_Path(path) {
    // The true empties an existing file. A path that cannot be opened throws here, before the
    // thread exists.
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
    auto logger = std::make_shared<spdlog::logger>("chipfall-file", sink);
    logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] %v");
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::warn);
    m_Logger = logger;
    // Started last, since the thread reaches m_Logger through Flush.
    m_Flusher = std::thread([this] { FlushPeriodically(); });
}

FileLogSink::~FileLogSink() {
    {
        // Set under the lock, so the flusher cannot test the flag, miss the change and then sleep
        // through the wake-up.
        std::lock_guard lock(m_FlushLock);
        m_Stopping = true;
    }
    m_FlushWake.notify_all();
    if (m_Flusher.joinable()) m_Flusher.join();
    try {
        Flush();
    } catch (...) {
        // A file that cannot be written any more keeps what it has.
    }
}

void FileLogSink::FlushPeriodically() {
    bool failed = false;
    std::unique_lock lock(m_FlushLock);
    // False means a full period passed without a stop: a line written 300 ms into it is flushed
    // about 700 ms later. True ends the loop and leaves the last flush to the destructor.
    while (!m_FlushWake.wait_for(lock, std::chrono::milliseconds(kFlushPeriodMs),
                                 [this] { return m_Stopping; })) {
        lock.unlock();
        try {
            Flush();
        } catch (const std::exception& e) {
            // Said once: the line would come back here every second.
            if (!std::exchange(failed, true)) Log::Exception(std::string("log file flush: ") + e.what());
        } catch (...) {
            if (!std::exchange(failed, true)) Log::Exception("log file flush: unknown exception");
        }
        lock.lock();
    }
}

void FileLogSink::OnLog(LogType type, const std::string& text, const std::string& trace) {
    auto* logger = static_cast<spdlog::logger*>(m_Logger.get());
    // Outside text goes in as an argument, never as the format.
    if (trace.empty()) {
        logger->log(LevelOf(type), "[{}] {}", LogTypeName(type), text);
    } else {
        logger->log(LevelOf(type), "[{}] {}\n{}", LogTypeName(type), text, trace);
    }
}

void FileLogSink::Flush() { static_cast<spdlog::logger*>(m_Logger.get())->flush(); }

void CapturingLogSink::OnLog(LogType type, const std::string& text, const std::string&) {
    std::lock_guard lock(m_Mutex);
    m_Lines.push_back({type, text});
}

std::vector<CapturingLogSink::Line> CapturingLogSink::Lines() const {
    // The lock covers the copy, so the caller can walk the result while other threads log.
    std::lock_guard lock(m_Mutex);
    return m_Lines;
}

bool CapturingLogSink::Contains(std::string_view text) const {
    std::lock_guard lock(m_Mutex);
    // Compares the whole text: "disk" does not match "disk full".
    return std::any_of(m_Lines.begin(), m_Lines.end(), [&](const Line& l) { return l.text == text; });
}

bool CapturingLogSink::Contains(LogType type, std::string_view text) const {
    std::lock_guard lock(m_Mutex);
    return std::any_of(m_Lines.begin(), m_Lines.end(),
                       [&](const Line& l) { return l.type == type && l.text == text; });
}

void CapturingLogSink::Clear() {
    std::lock_guard lock(m_Mutex);
    m_Lines.clear();
}

ScopedLogSink::ScopedLogSink(std::shared_ptr<ILogSink> sink) : m_Sink(std::move(sink)) {
    LogHub::Instance().AddSink(m_Sink);
}

ScopedLogSink::~ScopedLogSink() { LogHub::Instance().RemoveSink(m_Sink); }

}  // namespace engine
