// The engine's log: one hub that every part writes to, from any thread, and that fans the
// lines out to its sinks (the log file, the on-screen log, a test's capture).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

enum class LogType { Error, Assert, Warning, Log, Exception };

const char* LogTypeName(LogType type);

class ILogSink {
public:
    virtual ~ILogSink() = default;
    // Called on the logging thread, never while the hub's lock is held.
    virtual void OnLog(LogType type, const std::string& text, const std::string& trace) = 0;
};

class LogHub {
public:
    static LogHub& Instance();

    void AddSink(std::shared_ptr<ILogSink> sink);
    void RemoveSink(const std::shared_ptr<ILogSink>& sink);
    // Sinks get the text with its control characters escaped and cut at kMaxTextBytes, the trace
    // (several lines) cut at kMaxTraceBytes.
    void Write(LogType type, std::string_view text, std::string_view trace = {});

    static constexpr size_t kMaxTextBytes = 4096;
    static constexpr size_t kMaxTraceBytes = 16384;

private:
    std::mutex m_Mutex;
    std::shared_ptr<const std::vector<std::shared_ptr<ILogSink>>> m_Sinks =
        std::make_shared<std::vector<std::shared_ptr<ILogSink>>>();
};

// Shorthands. Texts are taken as they are: never a format string.
namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Exception(std::string_view text, std::string_view trace = {});
}  // namespace Log

// Writes every line to a file through spdlog, with a time stamp and the type. Warnings and errors
// reach the file at once, other lines within a second, so that a crash or a kill loses little.
class FileLogSink : public ILogSink {
public:
    static constexpr int kFlushPeriodMs = 1000;

    explicit FileLogSink(const std::string& path);
    ~FileLogSink() override;
    void OnLog(LogType type, const std::string& text, const std::string& trace) override;
    void Flush();
    const std::string& Path() const { return m_Path; }

private:
    void FlushPeriodically();

    std::string m_Path;
    std::shared_ptr<void> m_Logger;  // spdlog::logger, kept out of this header
    std::mutex m_FlushLock;
    std::condition_variable m_FlushWake;
    bool m_Stopping = false;  // guarded by m_FlushLock
    std::thread m_Flusher;
};

// Keeps every line in memory; tests read it.
class CapturingLogSink : public ILogSink {
public:
    struct Line {
        LogType type;
        std::string text;
    };
    void OnLog(LogType type, const std::string& text, const std::string& trace) override;
    std::vector<Line> Lines() const;
    bool Contains(std::string_view text) const;
    bool Contains(LogType type, std::string_view text) const;
    void Clear();

private:
    mutable std::mutex m_Mutex;
    std::vector<Line> m_Lines;
};

// Adds a sink for the lifetime of this object.
class ScopedLogSink {
public:
    explicit ScopedLogSink(std::shared_ptr<ILogSink> sink);
    ~ScopedLogSink();
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    std::shared_ptr<ILogSink> m_Sink;
};

}  // namespace engine
