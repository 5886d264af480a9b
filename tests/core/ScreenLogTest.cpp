// The on-screen log: which errors are reported once, which go to the user, which reach the
// console, the ring of the last lines and their length, and reports made from other threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/CSV.h"
#include "core/Language.h"
#include "core/Loom.h"
#include "core/ScreenLog.h"
#include "support/RecordingServices.h"
#include "support/TestApp.h"

namespace {

using engine::LogType;

// Each test gets its own app and recording services as members, built before SetUp runs, so the
// component added there already finds a runtime. The log itself is static and outlives a test,
// which is why it is cleared on both sides. TearDown runs while the app still exists; the members
// are destroyed after it.
class ScreenLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        CSV::Reset();
        ScreenLog::Reset();
        auto& go = app.Runtime().CreateObject("Main");
        go.AddComponent<Language>();
        Loom::Initialize();
        go.AddComponent<ScreenLog>();
    }
    void TearDown() override {
        ScreenLog::Reset();
        CSV::Reset();
    }

    // Keeps the order that Lines() returns, newest first, and drops the type, so a test can
    // compare the whole console with a plain list of texts.
    std::vector<std::string> ConsoleTexts() const {
        std::vector<std::string> out;
        for (const auto& line : ScreenLog::Lines()) out.push_back(line.text);
        return out;
    }

    testsupport::TestApp app;
    testsupport::RecordingServices services;
};

TEST_F(ScreenLogTest, ErrorsAreReportedOncePerTextAndKeptOffTheConsole) {
    struct Case {
        // Written in this order, so a mixed row reads back reversed in the console: w, plain, a, w
        // comes out as w, a, plain, w.
        std::vector<std::pair<LogType, std::string>> logged;
        std::vector<std::string> reported;
        std::vector<std::string> console;  // newest first
        const char* why;
    };
    const std::string ex = "IndexOutOfRangeException: index 3";
    const Case cases[] = {
        {{{LogType::Exception, ex}, {LogType::Exception, ex}, {LogType::Exception, ex}},
         {ex},
         {},
         "same text thrice"},
        {{{LogType::Exception, ex}, {LogType::Exception, "IndexOutOfRangeException: index 4"}},
         {ex, "IndexOutOfRangeException: index 4"},
         {},
         "a different number is a new text"},
        {{{LogType::Error, "disk full"}, {LogType::Exception, "disk full"}},
         {"disk full"},
         {},
         "Error and Exception share the set"},
        {{{LogType::Error, "GLSL link error: x"}, {LogType::Error, "GLSL link error: x"}},
         {},
         {"GLSL link error: x"},
         "shader link errors go to the console once"},
        {{{LogType::Warning, "w"}, {LogType::Log, "plain"}, {LogType::Assert, "a"}, {LogType::Warning, "w"}},
         {},
         {"w", "a", "plain", "w"},
         "every other line goes to the console, repeats too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The reset must forget the reported texts as well as the lines: the first two rows both
        // log "index 3" and both expect it to be reported.
        ScreenLog::Reset();
        // The recorder keeps its entries across rows, so it is emptied separately from the log.
        services.online.feedback.clear();
        // Goes to the hub directly because this call takes a trace, which the loop below expects
        // to arrive unchanged with each report.
        for (const auto& [type, text] : c.logged) engine::LogHub::Instance().Write(type, text, "at Trace()");
        // Reports are handed over during a frame, not at the call that logs, so the feedback list
        // is read only after this step.
        app.Step(0.01);
        std::vector<std::string> reported;
        for (const auto& [err, trace] : services.online.feedback) {
            reported.push_back(err);
            EXPECT_EQ(trace, "at Trace()");
        }
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(ConsoleTexts(), c.console);
    }
}

TEST_F(ScreenLogTest, ATimeZoneErrorAsksTheUserOnceAndItsButtonQuits) {
    // Twice the same text and once another one: three errors, but two distinct texts and so two
    // dialogs.
    for (int i = 0; i < 2; ++i) engine::Log::Exception("TimeZoneNotFoundException: Asia/Shanghai");
    engine::Log::Error("InvalidTimeZoneException: bad data");
    EXPECT_TRUE(services.screens.dialogs.empty());  // shown on the main thread, in the next frame
    app.Step(0.01);

    ASSERT_EQ(services.screens.dialogs.size(), 2u);  // one per distinct text
    const auto& d = services.screens.dialogs[0];
    EXPECT_FALSE(d.title.empty());
    EXPECT_EQ(d.title, Language::Get("TimeZoneErrTitle"));
    EXPECT_EQ(d.des, Language::Get("TimeZoneErrDesc"));
    EXPECT_EQ(d.type, MessageBoxType::Done);
    EXPECT_EQ(d.fontSize, 30);
    // These errors are for the user alone: they neither reach the feedback service nor take a
    // console line.
    EXPECT_TRUE(services.online.feedback.empty());
    EXPECT_TRUE(ScreenLog::Lines().empty());

    EXPECT_FALSE(app.Runtime().Loop().QuitRequested());
    // Has to stop the test when it fails, since the next line calls the stored function.
    ASSERT_TRUE(d.confirm);
    d.confirm();
    EXPECT_TRUE(app.Runtime().Loop().QuitRequested());
}

TEST_F(ScreenLogTest, TheConsoleKeepsTheLastHundredLinesNewestFirst) {
    // 150 lines, m0 to m149, go into a ring of 100, so m0 to m49 fall out and m50 is the oldest
    // left. No frame is stepped: console lines are there as soon as they are logged.
    for (int i = 0; i < 150; ++i) engine::Log::Info("m" + std::to_string(i));
    const auto lines = ScreenLog::Lines();
    // Stops the test on a wrong size, because front() and back() of an empty list are undefined.
    ASSERT_EQ(lines.size(), ScreenLog::kMaxLines);
    EXPECT_EQ(lines.front().text, "m149");
    EXPECT_EQ(lines.back().text, "m50");
    EXPECT_EQ(lines.front().type, LogType::Log);
}

TEST_F(ScreenLogTest, LongLinesAreCutToFiveHundredCharacters) {
    struct Case {
        std::string unit;  // one character
        size_t count;
        size_t keptChars;
    };
    // The limit counts characters, so the byte length differs by row: 800 two-byte characters are
    // cut to 1000 bytes and 501 three-byte ones from 1503 to 1500. A cut at 500 bytes would split
    // a three-byte character, as 500 is 166 times 3 plus 2.
    const Case cases[] = {
        {"a", 800, 500},
        {"\xC3\xA9", 800, 500},      // two-byte characters: cut on a character, not a byte
        {"\xE4\xB8\xAD", 501, 500},  // three-byte characters, one too many
        {"b", 500, 500},
        {"c", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit + " x " + std::to_string(c.count));
        ScreenLog::Reset();
        std::string text;
        for (size_t i = 0; i < c.count; ++i) text += c.unit;
        engine::Log::Warning(text);
        ASSERT_EQ(ScreenLog::Lines().size(), 1u);
        // substr counts bytes, hence the factor of the unit's size. For the rows at or under the
        // limit this is the whole text.
        EXPECT_EQ(ScreenLog::Lines()[0].text, text.substr(0, c.keptChars * c.unit.size()));
    }
}

TEST_F(ScreenLogTest, AnErrorOnAnotherThreadIsReportedFromTheMainThread) {
    // Notes the calling thread of each report and then lets the base class record it, so both the
    // number of reports and their thread can be checked.
    struct MainThreadCheck : testsupport::RecordingOnline {
        using RecordingOnline::RecordingOnline;
        void FeedbackError(const std::string& err, const std::string& trace) override {
            onThread.push_back(std::this_thread::get_id());
            RecordingOnline::FeedbackError(err, trace);
        }
        std::vector<std::thread::id> onThread;
    } online(services.trace);
    AppServices::Install(&online);

    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                // The text leaves out the thread number, so the 200 exceptions share ten texts and
                // the set of reported texts is contended by all four threads.
                engine::Log::Exception("worker failure " + std::to_string(i % 10));
                // These 200 lines are all different and more than the ring holds, so it must end
                // up exactly full.
                engine::Log::Info("worker " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (auto& w : workers) w.join();
    // All workers have finished by now, so an empty list shows that none of them called the
    // service itself.
    EXPECT_TRUE(online.feedback.empty());
    app.Step(0.01);
    EXPECT_EQ(online.feedback.size(), 10u);  // ten distinct texts from four threads
    for (auto id : online.onThread) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(ScreenLog::Lines().size(), ScreenLog::kMaxLines);
    // The local service dies at the end of this test while the fixture is still in use, so the
    // fixture's own is put back. A failed EXPECT does not return early, so this line is still
    // reached.
    AppServices::Install(&services.online);
}

TEST_F(ScreenLogTest, AGoneScreenLogKeepsNoMoreLines) {
    engine::Log::Info("before");
    // Destroying the object takes its ScreenLog component with it. Lines already kept stay
    // readable afterwards, but "after" is no longer added.
    app.Runtime().Destroy(*app.Runtime().Find("Main"));
    engine::Log::Info("after");
    EXPECT_EQ(ConsoleTexts(), std::vector<std::string>{"before"});
}

}  // namespace
