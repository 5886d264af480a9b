// The desktop platform bridge. Nothing here installs software or runs a shell: a web page opens
// through xdg-open with the address as its one argument.
#include "core/DesktopPlatformBridge.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <span>
#include <thread>

#include "core/Common.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/io/WebAddress.h"
#include "engine/text/TextUtil.h"

// Passed to posix_spawnp so the started program gets this program's environment.
extern char** environ;

namespace {

// A file that is missing, unreadable or empty gives an empty text, which the callers take as "no
// value".
std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    return std::string(engine::TrimAscii(line));
}

std::string Md5Lower(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return engine::AsciiLower(Common::GetMD5(std::span<const uint8_t>(bytes, text.size())));
}

// "xx:xx:xx:xx:xx:xx" with hexadecimal digits, not all zero.
bool IsHardwareAddress(const std::string& s) {
    // Six pairs of digits and five colons make 17 characters. The colons sit at 2, 5, 8, 11 and
    // 14, the positions whose remainder by 3 is 2.
    if (s.size() != 17) return false;
    bool nonZero = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i % 3 == 2) {
            if (s[i] != ':') return false;
        } else {
            // The cast matters because isxdigit is undefined for negative values, which a plain
            // char may hold.
            if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
            nonZero |= s[i] != '0';
        }
    }
    return nonZero;
}

}  // namespace

DesktopPlatformBridge::DesktopPlatformBridge() : DesktopPlatformBridge(Options{}) {}

DesktopPlatformBridge::DesktopPlatformBridge(Options options) : m_Options(std::move(options)) {
    // SpawnDetached is the default; a launcher given in the options takes its place and receives
    // the same argument list.
    if (!m_Options.launcher) m_Options.launcher = &DesktopPlatformBridge::SpawnDetached;
}

// Only the first argument is used. No value means the method is not offered here, while an offered
// method that has nothing to report returns an empty text.
std::optional<std::string> DesktopPlatformBridge::Call(const std::string& method,
                                                       const std::vector<std::string>& args) {
    const std::string arg = args.empty() ? std::string() : args.front();
    if (method == "getExternalStorage") {
        auto* rt = engine::Runtime::TryCurrent();
        std::string root = rt ? rt->StorageRoot().generic_string() : std::string();
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        return root;
    }
    if (method == "getMacFromHardware") return HardwareAddress();
    if (method == "OpenBrowser") return OpenBrowser(arg);
    if (method == "checkAppUpdate") return CheckAppUpdate(arg);

    // The mutex guards the set of unknown names, and the insert result lets each name be logged
    // just once.
    std::lock_guard lock(m_Mutex);
    if (m_Unavailable.insert(method).second) {
        engine::Log::Info("Platform method " + method + " is not available on this system");
    }
    return std::nullopt;
}

std::string DesktopPlatformBridge::DeviceUniqueIdentifier() {
    // Derived from the machine id rather than the id itself, so the id never leaves the machine.
    const std::string id = MachineId();
    // The prefix differs from the one in HardwareAddress, so the two values made from the same
    // machine id do not match.
    if (!id.empty()) return Md5Lower("chipfall-device:" + id);
    auto* rt = engine::Runtime::TryCurrent();
    if (!rt) return {};
    auto& prefs = rt->Prefs();
    std::string stored = prefs.GetString("DeviceUniqueIdentifier");
    if (stored.empty()) {
        // Without a machine id a random identifier is made once and stored, so later calls return
        // the same one.
        std::random_device rd;
        stored = Md5Lower(std::to_string(rd()) + ":" + std::to_string(rd()) + ":" + std::to_string(rd()));
        prefs.SetString("DeviceUniqueIdentifier", stored);
    }
    return stored;
}

bool DesktopPlatformBridge::IsWebAddress(const std::string& url) { return engine::IsWebAddress(url); }

// Starts a program without waiting for it and returns a status text. "started" says only that the
// launch worked; the program's exit status is not looked at.
std::string DesktopPlatformBridge::SpawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return "nothing to start";
    std::vector<char*> cargv;
    // The cast is needed for the C signature, which does not modify the strings. The pointers
    // refer to argv, which outlives the call, and the list must end with a null pointer.
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, cargv[0], nullptr, nullptr, cargv.data(), environ);
    // posix_spawnp returns the error number itself, so rc is used here and not errno.
    if (rc != 0) return argv[0] + " failed: " + std::strerror(rc);
    try {
        // The thread collects the child's exit status so that no zombie remains. It captures pid
        // by value because it outlives this function, and it repeats the wait when a signal
        // interrupts it.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a reaper the child stays a zombie until the program ends; nothing worse.
    }
    return argv[0] + " started";
}

std::string DesktopPlatformBridge::OpenBrowser(const std::string& url) {
    if (!IsWebAddress(url)) {
        engine::Log::Warning("OpenBrowser refused, not an http or https address: " + url);
        return "not opened";
    }
    return m_Options.launcher({"xdg-open", url});
}

std::string DesktopPlatformBridge::CheckAppUpdate(const std::string& request) {
    // Never downloads or installs: the most it does is show the download page.
    const auto json = nlohmann::json::parse(request, nullptr, false);
    std::string url;
    // Parsing runs without exceptions: broken text gives a discarded value that is no object, so
    // the address stays empty and the request ends below without opening anything.
    if (json.is_object() && json.contains("mDownloadUrl") && json["mDownloadUrl"].is_string()) {
        url = json["mDownloadUrl"].get<std::string>();
    }
    if (!IsWebAddress(url)) {
        engine::Log::Info("App updates are not available on this system");
        return {};
    }
    engine::Log::Info("A new version is available; opening its download page");
    const std::string result = OpenBrowser(url);
    engine::Log::Info(result);
    return result;
}

// Returns the address of the first suitable interface by name, so "eth0" comes before "wlan0". A
// folder that cannot be listed sets ec, which skips the loop and leads to the address made from
// the machine id.
std::string DesktopPlatformBridge::HardwareAddress() const {
    std::vector<std::filesystem::path> interfaces;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_Options.netFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().filename() != "lo") interfaces.push_back(it->path());
    }
    // The kernel's listing order is not stable across starts; names are.
    std::sort(interfaces.begin(), interfaces.end());
    for (const auto& dir : interfaces) {
        const std::string address = engine::AsciiLower(FirstLine(dir / "address"));
        if (IsHardwareAddress(address)) return address;
    }
    // No usable interface: an address made from the machine id, in the same shape.
    const std::string id = MachineId();
    if (id.empty()) return {};
    const std::string hex = Md5Lower("chipfall-mac:" + id);
    std::string address;
    // Uses the first 12 hexadecimal digits in pairs: a hash starting "a1b2c3d4e5f6" gives
    // "a1:b2:c3:d4:e5:f6", with i = 2 reading "c3" at offset 4.
    for (int i = 0; i < 6; ++i) address += (i ? ":" : "") + hex.substr(static_cast<size_t>(i) * 2, 2);
    return address;
}

std::string DesktopPlatformBridge::MachineId() const { return FirstLine(m_Options.machineIdFile); }
