// The log hub and its sinks: fan-out, a failing sink, lines from many threads while sinks come
// and go, and the file sink that must never read outside text as a format.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "support/TestApp.h"

namespace {

class ThrowingSink : public engine::ILogSink {
public:
    void OnLog(engine::LogType, const std::string&, const std::string&) override {
        throw std::runtime_error("sink down");
    }
};

class TraceSink : public engine::ILogSink {
public:
    void OnLog(engine::LogType, const std::string& text, const std::string& trace) override {
        traces[text] = trace;
    }
    std::map<std::string, std::string> traces;
};

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text after the line's time stamp "[YYYY-MM-DD HH:MM:SS.mmm] ", or nothing when it has none.
std::optional<std::string> AfterStamp(const std::string& line) {
    constexpr std::string_view shape = "[0000-00-00 00:00:00.000] ";
    if (line.size() < shape.size()) return std::nullopt;
    for (size_t i = 0; i < shape.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (shape[i] == '0' ? !std::isdigit(c) : line[i] != shape[i]) return std::nullopt;
    }
    return line.substr(shape.size());
}

}  // namespace

TEST(Log, ShorthandsWriteTheirTypeToEverySink) {
    auto first = std::make_shared<engine::CapturingLogSink>();
    auto second = std::make_shared<engine::CapturingLogSink>();
    auto traces = std::make_shared<TraceSink>();
    engine::ScopedLogSink a(first), b(std::make_shared<ThrowingSink>()), c(second), d(traces);

    engine::Log::Info("info line");
    engine::Log::Warning("warning line");
    engine::Log::Error("error line");
    engine::Log::Exception("exception line", "at frame 1");

    for (const auto* sink : {first.get(), second.get()}) {
        SCOPED_TRACE(sink == first.get() ? "before the throwing sink" : "after the throwing sink");
        const auto lines = sink->Lines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].type, engine::LogType::Log);
        EXPECT_EQ(lines[1].type, engine::LogType::Warning);
        EXPECT_EQ(lines[2].type, engine::LogType::Error);
        EXPECT_EQ(lines[3].type, engine::LogType::Exception);
        EXPECT_EQ(lines[3].text, "exception line");
    }
    EXPECT_EQ(traces->traces["exception line"], "at frame 1");
    EXPECT_EQ(traces->traces["info line"], "");
}

TEST(Log, ARemovedSinkGetsNothingMore) {
    auto sink = std::make_shared<engine::CapturingLogSink>();
    {
        engine::ScopedLogSink scope(sink);
        engine::Log::Info("kept");
    }
    engine::Log::Info("after removal");
    ASSERT_EQ(sink->Lines().size(), 1u);
    EXPECT_TRUE(sink->Contains("kept"));
    sink->Clear();
    EXPECT_TRUE(sink->Lines().empty());
}

TEST(Log, LinesFromManyThreadsAllArriveWhileSinksComeAndGo) {
    constexpr int kThreads = 4, kLines = 500;
    auto steady = std::make_shared<engine::CapturingLogSink>();
    engine::ScopedLogSink scope(steady);
    std::atomic<bool> writing{true};
    std::thread churn([&] {
        // Adds and removes sinks the whole time the writers run.
        while (writing.load()) {
            auto passing = std::make_shared<engine::CapturingLogSink>();
            engine::ScopedLogSink s(passing);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) engine::Log::Info(std::to_string(t) + ":" + std::to_string(i));
        });
    }
    for (auto& w : writers) w.join();
    writing = false;
    churn.join();

    std::vector<int> next(kThreads, 0);
    for (const auto& line : steady->Lines()) {
        const auto colon = line.text.find(':');
        const int t = std::stoi(line.text.substr(0, colon));
        EXPECT_EQ(std::stoi(line.text.substr(colon + 1)), next[t]) << "thread " << t << " out of order";
        ++next[t];
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

TEST(Log, FileSinkWritesStampedTypedLinesAndBracesAsText) {
    testsupport::TempDir dir;
    const auto path = dir / "app.log";
    const auto other = dir / "other.log";
    {
        auto sink = std::make_shared<engine::FileLogSink>(path.string());
        auto second = std::make_shared<engine::FileLogSink>(other.string());  // two at once
        engine::ScopedLogSink a(sink), b(second);
        engine::Log::Info("plain");
        engine::Log::Warning("braces {} {0} {:>10} %s %n stay");
        engine::Log::Exception("failed", "trace line");
        sink->Flush();
        EXPECT_EQ(ReadLines(path).size(), 4u);  // visible before the sink goes away
    }
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 4u);
    const char* expected[] = {"[Log] plain", "[Warning] braces {} {0} {:>10} %s %n stay",
                              "[Exception] failed"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AfterStamp(lines[i]), expected[i]) << lines[i];
    EXPECT_EQ(lines[3], "trace line");
    EXPECT_EQ(ReadLines(other).size(), 4u);
}

TEST(Log, FileSinkKeepsLinesWholeUnderManyThreads) {
    constexpr int kThreads = 4, kLines = 300;
    testsupport::TempDir dir;
    const auto path = dir / "threads.log";
    {
        auto sink = std::make_shared<engine::FileLogSink>(path.string());
        engine::ScopedLogSink scope(sink);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([t] {
                const std::string body(40, static_cast<char>('a' + t));
                for (int i = 0; i < kLines; ++i) engine::Log::Info(body);
            });
        }
        for (auto& w : writers) w.join();
    }
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const auto& line : lines) {
        const auto text = AfterStamp(line);
        ASSERT_TRUE(text && !text->empty()) << line;
        const char body = text->back();  // one writer's letter, 40 times
        ASSERT_TRUE(body >= 'a' && body < 'a' + kThreads && *text == "[Log] " + std::string(40, body))
            << line;
    }
}

TEST(Log, FileSinkThatCannotOpenItsFileThrows) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "plain", "x");
    EXPECT_ANY_THROW(engine::FileLogSink((dir / "plain" / "app.log").string()));
}
