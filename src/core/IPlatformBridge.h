// The seam to the platform that hosts the program (on a phone, its activity): methods called by name
// with text arguments. The desktop build installs its own bridge; tests install a scripted one.
#pragma once

#include <optional>
#include <string>
#include <vector>

class IPlatformBridge {
public:
    virtual ~IPlatformBridge() = default;

    // The method's answer ("" for methods that answer nothing), or nullopt when the platform has
    // no such method.
    virtual std::optional<std::string> Call(const std::string& method,
                                            const std::vector<std::string>& args) = 0;

    // A stable identifier of this device, the same on every start.
    virtual std::string DeviceUniqueIdentifier() = 0;
};
