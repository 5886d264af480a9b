// The platform calls, the system facts, and the routing of platform messages to receivers.
#include "core/PlatformInterface.h"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <span>

#include "core/Common.h"
#include "core/DesktopPlatformBridge.h"
#include "core/IPlatformBridge.h"
#include "core/Loom.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/text/TextUtil.h"

namespace {

// Passes the program's requests to a platform bridge and hands the platform's messages to named
// receivers. Outgoing calls fetch the bridge through Bridge(), which falls back to a desktop one
// when none is installed, so a newly installed bridge serves the next call. Incoming messages
// travel through Loom's main-thread queue to Dispatch, which finds the handler in a table guarded
// by its own lock. CheckExternalStorage fills in the storage path and flag, and Reset clears them.
IPlatformBridge& DefaultBridge() {
    static DesktopPlatformBridge bridge;
    return bridge;
}

std::atomic<IPlatformBridge*> g_Bridge{nullptr};

struct Receivers {
    std::mutex lock;
    std::map<std::string, PlatformInterface::MessageMethods, std::less<>> byName;
};

Receivers& SharedReceivers() {
    static Receivers receivers;
    return receivers;
}

// Calls with no argument of their own still pass one empty text, as the platform expects.
std::string CallForText(const std::string& method) {
    // No answer and an empty answer both come back as empty text.
    return PlatformInterface::Bridge().Call(method, {""}).value_or("");
}

bool DirectoryExists(const std::string& path) {
    // The error-code form doesn't throw: a path that is missing or can't be read counts as no
    // directory.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

void PlatformInterface::Install(IPlatformBridge* bridge) { g_Bridge = bridge; }

IPlatformBridge& PlatformInterface::Bridge() {
    IPlatformBridge* bridge = g_Bridge.load();
    return bridge ? *bridge : DefaultBridge();
}

void PlatformInterface::AndroidAppUpdate(const std::string& json) { Bridge().Call("checkAppUpdate", {json}); }

void PlatformInterface::OpenBrowser(const std::string& url) {
    if (auto answer = Bridge().Call("OpenBrowser", {url})) engine::Log::Info(*answer);
}

void PlatformInterface::OpenUsbMidi() { Bridge().Call("OpenUsbMidi", {}); }

void PlatformInterface::tryGetStoragePermission() { Bridge().Call("tryGetStoragePermission", {}); }

void PlatformInterface::CheckExternalStorage() {
    const std::string answer = CallForText("getExternalStorage");
    if (answer.empty()) return;
    // Stored before any folder is checked, so the path is known even when the external root isn't
    // chosen.
    externalStorage = answer + "/";
    engine::Log::Warning("ExternalStorage:" + answer);
    // External storage wins when both roots hold the folder; when neither does, the flag keeps its
    // earlier value.
    if (DirectoryExists(externalStorage + "DTXFiles")) {
        useExternalStorage = true;
    } else if (DirectoryExists(internalStorage() + "DTXFiles")) {
        useExternalStorage = false;
    }
}

std::string PlatformInterface::GetMacFromHardware() {
    std::string mac = engine::AsciiLower(CallForText("getMacFromHardware"));
    // With the lower-casing above, this gives an address one spelling before hashing:
    // AA:BB:CC:DD:EE:FF becomes aabbccddeeff.
    std::erase(mac, ':');
    const std::string device = Bridge().DeviceUniqueIdentifier();
    // The network card's address stays on the machine: the id carries a digest of it, with the
    // device's own id, in the address's shape, the same at every start.
    std::string digest;
    // Without an address the digest stays empty, and the id reads ANDROID__ followed by the
    // device's id.
    if (!mac.empty()) {
        const std::string text = "chipfall-mac:" + mac + ":" + device;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        digest =
            engine::AsciiLower(Common::GetMD5(std::span<const uint8_t>(bytes, text.size()))).substr(0, 12);
    }
    return "ANDROID_" + digest + "_" + device;
}

bool PlatformInterface::IsChineseSystem() {
    auto* rt = engine::Runtime::TryCurrent();
    if (!rt) return false;
    const std::string& lang = rt->SystemLanguage();
    // Compares the first two letters in either case, so zh-CN and ZH both match. The cast is
    // needed because tolower is undefined for negative char values.
    return lang.size() >= 2 && std::tolower(static_cast<unsigned char>(lang[0])) == 'z' &&
           std::tolower(static_cast<unsigned char>(lang[1])) == 'h';
}

std::string PlatformInterface::internalStorage() {
    auto* rt = engine::Runtime::TryCurrent();
    std::string root = rt ? rt->StorageRoot().generic_string() : std::string();
    // Without a runtime the result is just "/"; a root of /data becomes /data/, and /data/ stays
    // as it is.
    if (root.empty() || root.back() != '/') root += '/';
    return root;
}

void PlatformInterface::RegisterReceiver(const std::string& objectName, MessageMethods methods) {
    auto& r = SharedReceivers();
    std::lock_guard lock(r.lock);
    // Registering a name again replaces its whole method table; the old methods aren't merged in.
    r.byName[objectName] = std::move(methods);
}

void PlatformInterface::UnregisterReceiver(const std::string& objectName) {
    auto& r = SharedReceivers();
    std::lock_guard lock(r.lock);
    r.byName.erase(objectName);
}

void PlatformInterface::DeliverMessage(const std::string& objectName, const std::string& method,
                                       const std::string& text) {
    // The receiver is looked up when the message arrives, so one that went away in between is
    // never called.
    Loom::QueueOnMainThread([objectName, method, text] { Dispatch(objectName, method, text); });
}

void PlatformInterface::Dispatch(const std::string& objectName, const std::string& method,
                                 const std::string& text) {
    MessageHandler handler;
    {
        auto& r = SharedReceivers();
        std::lock_guard lock(r.lock);
        auto receiver = r.byName.find(objectName);
        if (receiver == r.byName.end()) {
            engine::Log::Warning("Platform message for unknown object " + objectName + " dropped: " + method);
            return;
        }
        auto m = receiver->second.find(method);
        // An empty handler counts as unknown, since calling an empty std::function would throw.
        if (m == receiver->second.end() || !m->second) {
            engine::Log::Warning("Platform message for unknown method " + objectName + "." + method +
                                 " dropped");
            return;
        }
        // Copied under the lock, so the call below still has its handler if the receiver is
        // unregistered meanwhile.
        handler = m->second;
    }
    // Called unlocked: a handler may register or unregister receivers.
    handler(text);
}

void PlatformInterface::Reset() {
    Install(nullptr);
    useExternalStorage = false;
    externalStorage.clear();
    auto& r = SharedReceivers();
    std::lock_guard lock(r.lock);
    // Messages already queued aren't cancelled; Dispatch drops them with a warning unless their
    // receiver has registered again by then.
    r.byName.clear();
}
