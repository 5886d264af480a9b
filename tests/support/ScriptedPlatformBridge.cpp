// The scripted platform bridge.
#include "support/ScriptedPlatformBridge.h"

#include "core/PlatformInterface.h"

namespace testsupport {

// Puts the bridge into the process-wide PlatformInterface on construction and takes it out on
// destruction, so requests made through that interface reach Call, which logs each one in calls
// and looks its reply up in answers. CallsOf filters that log, and SendMessage goes the other way,
// into PlatformInterface::DeliverMessage.
ScriptedPlatformBridge::ScriptedPlatformBridge() { PlatformInterface::Install(this); }

ScriptedPlatformBridge::~ScriptedPlatformBridge() {
    // A bridge installed later stays in place, since this one is cleared only while it is still
    // current.
    if (&PlatformInterface::Bridge() == this) PlatformInterface::Install(nullptr);
}

std::optional<std::string> ScriptedPlatformBridge::Call(const std::string& method,
                                                        const std::vector<std::string>& args) {
    // Recorded before the lookup, so unanswered calls show up too.
    calls.push_back({method, args});
    auto it = answers.find(method);
    if (it == answers.end()) return std::nullopt;
    return it->second;
}

void ScriptedPlatformBridge::SendMessage(const std::string& objectName, const std::string& method,
                                         const std::string& text) {
    PlatformInterface::DeliverMessage(objectName, method, text);
}

std::vector<ScriptedPlatformBridge::RecordedCall> ScriptedPlatformBridge::CallsOf(
    const std::string& method) const {
    std::vector<RecordedCall> out;
    for (const auto& c : calls) {
        if (c.method == method) out.push_back(c);
    }
    return out;
}

}  // namespace testsupport
