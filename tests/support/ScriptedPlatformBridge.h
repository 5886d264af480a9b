// A platform bridge for tests: answers from a script, records every call, and sends platform
// messages the way the platform would. Installed for its lifetime.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/IPlatformBridge.h"

namespace testsupport {

class ScriptedPlatformBridge : public IPlatformBridge {
public:
    struct RecordedCall {
        std::string method;
        std::vector<std::string> args;
    };

    ScriptedPlatformBridge();
    ~ScriptedPlatformBridge() override;
    ScriptedPlatformBridge(const ScriptedPlatformBridge&) = delete;
    ScriptedPlatformBridge& operator=(const ScriptedPlatformBridge&) = delete;

    std::optional<std::string> Call(const std::string& method, const std::vector<std::string>& args) override;
    std::string DeviceUniqueIdentifier() override { return deviceId; }

    // As the platform does it: from any thread, to a named object's named method.
    void SendMessage(const std::string& objectName, const std::string& method, const std::string& text);

    // The calls made so far to one method, oldest first.
    std::vector<RecordedCall> CallsOf(const std::string& method) const;

    // Methods the script answers; any other method is not available.
    std::map<std::string, std::string> answers;
    std::string deviceId = "scripted-device";
    std::vector<RecordedCall> calls;
};

}  // namespace testsupport
