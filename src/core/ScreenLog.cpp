// The on-screen log's ring of lines, its set of seen errors and the hand-over of reports and
// dialogs to the main thread.
#include "core/ScreenLog.h"

#include <deque>
#include <mutex>
#include <unordered_set>

#include "core/AppServices.h"
#include "core/Language.h"
#include "core/Loom.h"
#include "engine/Runtime.h"

namespace {

// Sorts log lines into reports, dialogs and console lines. A sink registered by Awake feeds
// HandleLog, which drops repeated errors, queues a dialog or a server report on the main thread,
// and passes what is left to Log. Log keeps a bounded list while a ScreenLog is live. Lines and
// seen errors share one lock, which isn't recursive, so HandleLog releases it before it calls Log.
struct SharedState {
    std::mutex lock;
    std::deque<ScreenLog::Line> m_Lines;  // oldest first
    std::unordered_set<std::string> m_ErrorDic;
};

SharedState& State() {
    static SharedState state;
    return state;
}

class ScreenLogSink : public engine::ILogSink {
public:
    // Forwards to a static method and holds no pointer to the component, so a call doesn't depend
    // on its lifetime.
    void OnLog(engine::LogType type, const std::string& text, const std::string& trace) override {
        ScreenLog::HandleLog(text, trace, type);
    }
};

// The first `maxChars` characters; never splits a UTF-8 sequence.
std::string CutToChars(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and don't count as characters. With
        // maxChars 2, "aéb" is cut at byte 3, where the third character starts, leaving "aé".
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation && chars++ == maxChars) return text.substr(0, i);
    }
    return text;
}

void ShowTimeZoneDialog() {
    AppServices::Screens().MessageBoxShow(
        Language::Get("TimeZoneErrTitle"), Language::Get("TimeZoneErrDesc"), MessageBoxType::Done,
        [] {
            if (auto* rt = engine::Runtime::TryCurrent()) rt->Quit();
        },
        nullptr, 30);
}

}  // namespace

void ScreenLog::HandleLog(const std::string& logString, const std::string& stackTrace, engine::LogType type) {
    if (type == engine::LogType::Error || type == engine::LogType::Exception) {
        {
            auto& s = State();
            std::lock_guard lock(s.lock);
            // Once the set is full, a new error text stops here too, so it reaches neither the
            // server nor the console.
            if (s.m_ErrorDic.contains(logString) || s.m_ErrorDic.size() >= kMaxErrorTexts) return;
            s.m_ErrorDic.insert(logString);
        }
        // Dialogs and reports belong to the main thread; this may be any thread.
        if (logString.find("TimeZoneNotFoundException") != std::string::npos ||
            logString.find("InvalidTimeZoneException") != std::string::npos) {
            Loom::QueueOnMainThread(ShowTimeZoneDialog);
            return;
        }
        // Shader link errors aren't reported; they fall through to the console, once per distinct
        // text.
        if (logString.find("GLSL link error") == std::string::npos) {
            Loom::QueueOnMainThread(
                [logString, stackTrace] { AppServices::Online().FeedbackError(logString, stackTrace); });
            return;
        }
    }
    Log(logString, type);
}

void ScreenLog::Log(const std::string& logString, engine::LogType type) {
    if (s_Live.load() == 0) return;
    Line line{CutToChars(logString, kMaxLineChars), type};
    auto& s = State();
    std::lock_guard lock(s.lock);
    if (s.m_Lines.size() >= kMaxLines) s.m_Lines.pop_front();
    s.m_Lines.push_back(std::move(line));
}

std::vector<ScreenLog::Line> ScreenLog::Lines() {
    auto& s = State();
    std::lock_guard lock(s.lock);
    // Copies the deque in reverse under the lock, so the caller can draw without holding it.
    return {s.m_Lines.rbegin(), s.m_Lines.rend()};
}

void ScreenLog::Reset() {
    auto& s = State();
    std::lock_guard lock(s.lock);
    s.m_Lines.clear();
    s.m_ErrorDic.clear();
    isShowScreenLog = false;
}

ScreenLog::~ScreenLog() { Detach(); }

void ScreenLog::Awake() {
    // Counted before the sink is added, because Log discards lines while the count is 0.
    ++s_Live;
    m_Sink = std::make_shared<ScreenLogSink>();
    engine::LogHub::Instance().AddSink(m_Sink);
}

void ScreenLog::OnDestroy() { Detach(); }

void ScreenLog::Detach() {
    // OnDestroy and the destructor both come here; the empty sink keeps the second call from
    // lowering the count again.
    if (!m_Sink) return;
    engine::LogHub::Instance().RemoveSink(m_Sink);
    m_Sink.reset();
    --s_Live;
}
