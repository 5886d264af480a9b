// The on-screen log: receives every line of the engine's log, reports each new error text to the
// game server once per run (time-zone errors go to the user instead), and keeps the last lines
// for the diagnostic console.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Log.h"

class ScreenLog : public engine::Component {
public:
    struct Line {
        std::string text;
        engine::LogType type;
    };

    static constexpr size_t kMaxLines = 100;
    static constexpr size_t kMaxLineChars = 500;
    // Past this many distinct error texts in one run, new ones are neither reported nor kept.
    static constexpr size_t kMaxErrorTexts = 1000;

    // The console is shown; toggled by the Delete key, shown by the general settings.
    static inline std::atomic<bool> isShowScreenLog{false};

    // The log callback; called on any thread.
    static void HandleLog(const std::string& logString, const std::string& stackTrace, engine::LogType type);
    // Adds a console line while a ScreenLog exists, cut to its first 500 characters.
    static void Log(const std::string& logString, engine::LogType type);
    static void ShowLog() { isShowScreenLog = !isShowScreenLog; }

    // The console's lines, newest first (the order they are drawn in).
    static std::vector<Line> Lines();
    // Forgets the lines and the seen errors and hides the console (tests).
    static void Reset();

    ~ScreenLog() override;
    void Awake() override;
    void OnDestroy() override;

private:
    void Detach();

    static inline std::atomic<int> s_Live{0};
    std::shared_ptr<engine::ILogSink> m_Sink;
};
