// The log hub and its sinks: fan-out, a failing sink, lines from many threads while sinks come
// and go, and the file sink that must never read outside text as a format.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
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

// Registered between healthy sinks in the first test: its exception must neither reach the code
// that logs nor keep the line from the sinks added after it.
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
    // Keyed by the message text, so a second line with the same text replaces the earlier trace.
    // Tests that use this sink need distinct texts.
    std::map<std::string, std::string> traces;
};

// Opens the file afresh on each call, so a test sees what has reached the file by then, even while
// a sink still has it open. A file that cannot be opened gives an empty list, not an error.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What follows the time stamp "[2024-05-01 12:34:56.789] ", or none when the line has no stamp.
std::optional<std::string> AfterStamp(const std::string& line) {
    // A 'd' stands for one digit and any other character for itself. The shape is 26 characters
    // long, so "[2024-05-01 12:34:56.789] [Log] plain" comes back as "[Log] plain".
    const std::string shape = "[dddd-dd-dd dd:dd:dd.ddd] ";
    // Must come before the loop, which reads line[i] for every position of the shape. A short
    // line, such as one from a trace, counts as unstamped.
    if (line.size() < shape.size()) return std::nullopt;
    for (size_t i = 0; i < shape.size(); ++i) {
        // isdigit is undefined for a negative value, which a plain char can hold for a byte above
        // 127, hence the cast.
        const bool ok =
            shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
        if (!ok) return std::nullopt;
    }
    return line.substr(shape.size());
}

// Waits until the file holds a line ending in `text`; false after a generous bound.
bool FileGetsLine(const std::filesystem::path& path, const std::string& text) {
    // The steady clock does not jump when the system time is set, so the ten-second bound holds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        for (const auto& line : ReadLines(path)) {
            if (line.ends_with(text)) return true;
        }
        // Checked after the read, so the file is looked at once more after the last sleep before
        // the function gives up.
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

TEST(Log, ShorthandsWriteTheirTypeToEverySink) {
    auto first = std::make_shared<engine::CapturingLogSink>();
    auto second = std::make_shared<engine::CapturingLogSink>();
    auto traces = std::make_shared<TraceSink>();
    // The order matters: the throwing sink sits second, so `second` and `traces` get their lines
    // only if the hub goes on after an exception.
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
    // The test keeps its own reference, so the captured lines can still be read after the scope
    // has removed the sink from the hub.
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
    // Registered before the first writer starts and removed after all have joined, so this sink
    // must receive all 4 * 500 = 2000 lines, whatever the passing sinks do.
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
        // Takes t by value: the loop changes it while the thread is already running, and the
        // number is part of each line.
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) engine::Log::Info(std::to_string(t) + ":" + std::to_string(i));
        });
    }
    // The writers are joined first so that sinks keep changing until the last line is out. The
    // flag must fall before churn.join(), or that join would wait forever.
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
    // Each count ends at 500, so no thread's last lines are missing, which the order check alone
    // would not notice.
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
        // Three entries make four lines, because the exception's trace goes on a line of its own.
        // The read happens while the sink is still open, so it depends on Flush.
        EXPECT_EQ(ReadLines(path).size(), 4u);  // visible before the sink goes away
    }
    // Read again after both sinks are gone: closing must neither repeat the flushed lines nor lose
    // any.
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 4u);
    const char* expected[] = {"[Log] plain", "[Warning] braces {} {0} {:>10} %s %n stay",
                              "[Exception] failed"};
    // The fourth line is left out here because a trace line carries no stamp. For a line without
    // one AfterStamp gives no value, which equals no expected text, so a missing stamp fails too.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AfterStamp(lines[i]), expected[i]) << lines[i];
    EXPECT_EQ(lines[3], "trace line");
    EXPECT_EQ(ReadLines(other).size(), 4u);
}

TEST(Log, OutsideTextCannotForgeALineOrFloodTheFile) {
    testsupport::TempDir dir;
    const auto path = dir / "app.log";
    auto capture = std::make_shared<engine::CapturingLogSink>();
    {
        auto sink = std::make_shared<engine::FileLogSink>(path.string());
        engine::ScopedLogSink a(sink), b(capture);
        // The text holds a real line break followed by a perfect imitation of a stamped entry,
        // then an escape byte that a terminal would obey. Both must come out as visible
        // characters, \n and \x1b.
        engine::Log::Warning("entry refused: x\n[2026-01-01 00:00:00.000] [Error] forged\x1B[2J");
        engine::Log::Error("sound missing: " + std::string(64 * 1024 * 1024, 'w'));
        // The line break in a trace is kept, unlike the one in a message, so this entry takes
        // three lines of the file.
        engine::Log::Exception("failed", "frame one\nframe two");
        sink->Flush();
    }
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 5u) << "two one-line entries, then one with a trace of two lines";
    EXPECT_EQ(AfterStamp(lines[0]),
              "[Warning] entry refused: x\\n[2026-01-01 00:00:00.000] [Error] forged\\x1b[2J");
    ASSERT_TRUE(AfterStamp(lines[1]));
    // The 64 spare bytes leave room for the 26-byte stamp, the 8 bytes of "[Error] " and what the
    // cut notice adds.
    EXPECT_LE(lines[1].size(), engine::LogHub::kMaxTextBytes + 64);
    EXPECT_TRUE(lines[1].ends_with("more bytes)")) << "the cut says how much was left out";
    EXPECT_EQ(lines[4], "frame two");
    ASSERT_EQ(capture->Lines().size(), 3u);
    // The bound holds for the text a capturing sink keeps in memory as well, not just for what the
    // file sink writes.
    EXPECT_LE(capture->Lines()[1].text.size(), engine::LogHub::kMaxTextBytes + 64) << "every sink";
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
                // Each thread writes 40 copies of its own letter, 'a' to 'd', so a line mixed from
                // two threads shows a foreign letter or a wrong length.
                const std::string body(40, static_cast<char>('a' + t));
                for (int i = 0; i < kLines; ++i) engine::Log::Info(body);
            });
        }
        // The threads must end before the block does, since leaving it removes the sink. The file
        // is read after that, with no Flush, so closing the sink has to write what is left.
        for (auto& w : writers) w.join();
    }
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const auto& line : lines) {
        const auto body = AfterStamp(line);
        // The 6 is the length of "[Log] ", so a whole line has 46 characters after its stamp.
        // ASSERT stops the test here, before the lines below use a missing or short body.
        ASSERT_TRUE(body && body->size() == 6 + 40 && body->starts_with("[Log] ")) << line;
        const char c = (*body)[6];
        EXPECT_TRUE(c >= 'a' && c <= 'd' && *body == "[Log] " + std::string(40, c)) << line;
    }
}

TEST(Log, FileSinkWritesWarningsAndErrorsAtOnceAndOtherLinesWithinASecond) {
    testsupport::TempDir dir;
    const auto path = dir / "app.log";
    auto sink = std::make_shared<engine::FileLogSink>(path.string());
    engine::ScopedLogSink scope(sink);
    engine::Log::Info("before the warning");
    engine::Log::Warning("the warning");
    // No flush asked for: a process killed now still leaves these in the file.
    auto lines = ReadLines(path);
    // The warning must bring the earlier info line with it: writing the warning alone would lose
    // or reorder what was logged before it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(AfterStamp(lines[0]), "[Log] before the warning");
    EXPECT_EQ(AfterStamp(lines[1]), "[Warning] the warning");
    engine::Log::Error("the error");
    EXPECT_EQ(ReadLines(path).size(), 3u);

    // No warning or error follows that would push this line out, so it can reach the file only by
    // the sink's own timing. The helper polls for up to ten seconds, which keeps a slow machine
    // from failing the test.
    engine::Log::Info("a quiet line");
    EXPECT_TRUE(FileGetsLine(path, "[Log] a quiet line")) << "the periodic flush writes it";
}

TEST(Log, FileSinkThatCannotOpenItsFileThrows) {
    testsupport::TempDir dir;
    // A regular file stands where the path needs a folder, so opening fails for every user, even
    // one whom permissions do not stop.
    testsupport::WriteFile(dir / "plain", "x");
    EXPECT_ANY_THROW(engine::FileLogSink((dir / "plain" / "app.log").string()));
}
