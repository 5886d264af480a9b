// The platform bridge of the desktop build: what a Linux desktop can answer (storage root,
// hardware id, opening a web page); every other method is not available here.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/IPlatformBridge.h"

class DesktopPlatformBridge : public IPlatformBridge {
public:
    // Starts a program from an argument vector and says in a few words how that went.
    using Launcher = std::function<std::string(const std::vector<std::string>& argv)>;

    struct Options {
        std::filesystem::path netFolder = "/sys/class/net";
        std::filesystem::path machineIdFile = "/etc/machine-id";
        Launcher launcher;  // default: spawns the program found on PATH, without a shell
    };

    DesktopPlatformBridge();
    explicit DesktopPlatformBridge(Options options);

    std::optional<std::string> Call(const std::string& method, const std::vector<std::string>& args) override;
    std::string DeviceUniqueIdentifier() override;

    // Only http:// and https:// addresses without control characters or spaces are opened.
    static bool IsWebAddress(const std::string& url);
    // The spawning launcher; the child is reaped in the background.
    static std::string SpawnDetached(const std::vector<std::string>& argv);

private:
    std::string OpenBrowser(const std::string& url);
    std::string CheckAppUpdate(const std::string& request);
    std::string HardwareAddress() const;
    std::string MachineId() const;

    Options m_Options;
    std::mutex m_Mutex;
    std::set<std::string> m_Unavailable;  // methods already logged as not available
};
